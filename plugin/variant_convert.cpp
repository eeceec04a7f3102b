#include "plugin/variant_convert.h"

#include <cstring>
#include <limits>

#include "plugin/npn_gate.h"
#include "service/script_number.h"

namespace webatm {

namespace {

// The block of length + 1 bytes, zero-filled, with length bytes of text
// copied to its start; null when the size cannot be asked for or the
// browser has none.
char* browserTextCopy(const char* text, std::size_t length) {
    if (length >= std::numeric_limits<uint32_t>::max()) return nullptr;
    auto* block = static_cast<char*>(NPN_MemAlloc(static_cast<uint32_t>(length + 1)));
    if (!block) return nullptr;
    std::memset(block, 0, length + 1);
    if (length > 0) std::memcpy(block, text, length);
    return block;
}

}  // namespace

char* getchararray(std::string_view text) { return browserTextCopy(text.data(), text.size()); }

char* NPVariant2BSTR(const NPVariant& value) {
    if (value.type != NPVariantType_String) return nullptr;
    const NPString& string = value.value.stringValue;
    // A browser that hands a length without characters gives an empty text.
    std::size_t length = string.UTF8Characters ? string.UTF8Length : 0;
    return browserTextCopy(string.UTF8Characters, length);
}

int32_t get_NPVARIANT_TO_INT(const NPVariant& value) {
    switch (value.type) {
        case NPVariantType_Bool:
            return value.value.boolValue ? 1 : 0;
        case NPVariantType_Int32:
            return value.value.intValue;
        case NPVariantType_Double:
            return scriptNumberToInt32(value.value.doubleValue);
        default:
            return 0;
    }
}

}  // namespace webatm
