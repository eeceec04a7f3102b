// Interned identifiers: one record per name or number, kept for the life of
// the process; the identifier is the record's address.
#include <climits>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_set>
#include <utility>

#include "browser/service_entries.h"
#include "browser/services.h"

namespace webatm::host {
namespace {

struct Identifier {
    bool isString;
    std::string name;
    int32_t number;
};

// The methods lock nothing themselves: their callers hold mutex. The two maps own the records
// through unique_ptr, so a record's address stays the same as the maps grow.
struct Table {
    std::mutex mutex;
    std::map<std::string, std::unique_ptr<Identifier>, std::less<>> byName;
    std::map<int32_t, std::unique_ptr<Identifier>> byNumber;
    std::unordered_set<const void*> issued;

    // Only identifiers this table issued are ever read through.
    const Identifier* find(NPIdentifier id) const {
        // The address is looked up before it is cast, so null or a foreign pointer gives null and
        // is never dereferenced.
        return issued.count(id) ? static_cast<const Identifier*>(id) : nullptr;
    }
    // rec is the map's own slot, still empty. The new address goes into issued in the same step,
    // or find would not know it.
    NPIdentifier issue(std::unique_ptr<Identifier>& rec, Identifier value) {
        rec = std::make_unique<Identifier>(std::move(value));
        issued.insert(rec.get());
        return rec.get();
    }
};

Table& table() {
    // Never deleted, so identifiers stay valid even while static objects are destroyed at exit.
    static Table* t = new Table;
    return *t;
}

}  // namespace

NPIdentifier stringIdentifier(std::string_view name) {
    std::lock_guard lock(table().mutex);
    auto& byName = table().byName;
    auto it = byName.find(name);
    if (it != byName.end()) return it->second.get();
    return table().issue(byName[std::string(name)], Identifier{true, std::string(name), 0});
}

NPIdentifier intIdentifier(int32_t number) {
    std::lock_guard lock(table().mutex);
    // A number seen for the first time gets an empty slot here, which issue fills. The number 7
    // and the name "7" live in separate maps and have different identifiers.
    auto& rec = table().byNumber[number];
    if (rec) return rec.get();
    return table().issue(rec, Identifier{false, {}, number});
}

std::string identifierName(NPIdentifier id) {
    std::lock_guard lock(table().mutex);
    const Identifier* rec = table().find(id);
    // Numbers and unknown identifiers both give the empty string.
    return rec && rec->isString ? rec->name : std::string();
}

NPIdentifier getStringIdentifier(const NPUTF8* name) {
    return name ? stringIdentifier(name) : nullptr;
}

void getStringIdentifiers(const NPUTF8** names, int32_t count, NPIdentifier* out) {
    if (!names || !out) return;
    for (int32_t i = 0; i < count; ++i) out[i] = getStringIdentifier(names[i]);
}

NPIdentifier getIntIdentifier(int32_t number) { return intIdentifier(number); }

bool identifierIsString(NPIdentifier id) {
    std::lock_guard lock(table().mutex);
    const Identifier* rec = table().find(id);
    return rec && rec->isString;
}

NPUTF8* utf8FromIdentifier(NPIdentifier id) {
    std::string name;
    {
        // The name is copied under the lock, which is released before the browser memory is asked
        // for.
        std::lock_guard lock(table().mutex);
        const Identifier* rec = table().find(id);
        if (!rec || !rec->isString) return nullptr;
        name = rec->name;
    }
    return copyToBrowserMemory(name);  // the caller frees it with NPN_MemFree
}

int32_t intFromIdentifier(NPIdentifier id) {
    std::lock_guard lock(table().mutex);
    const Identifier* rec = table().find(id);
    // INT32_MIN answers for names and unknown identifiers, but also for the identifier of that
    // very number.
    return rec && !rec->isString ? rec->number : INT32_MIN;
}

}  // namespace webatm::host
