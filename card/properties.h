// The 75 script properties: their names in the order the page knows them,
// their types and how each reads and writes the card state. This header
// needs no PC/SC header, so the plug-in layer can use it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace webatm {

enum class PropertyType : uint8_t { Integer, Text };

// One property. An integer property has getInteger/putInteger, a text
// property getText/putText; the other pair is null. getInteger gives the
// low 32 bits of the field; putInteger stores the number sign-extended
// where the field is wider. getText's view stays valid until the next write
// of the card state. putText's value holds no NUL (the caller ends it at
// the first one); a text longer than the field holds is cut to its capacity.
struct Property {
    const char* name;
    PropertyType type;
    int32_t (*getInteger)();
    void (*putInteger)(int32_t value);
    std::string_view (*getText)();
    void (*putText)(std::string_view value);
};

inline constexpr std::size_t kPropertyCount = 75;

// Every property, in the page's order (iNoR first, randomNumber and then
// PinEntry, the one added later, last).
std::span<const Property, kPropertyCount> scriptProperties();

// The property of that name, or nullptr.
const Property* findProperty(std::string_view name);

// The stored forms of Pin and MerchantID: the PIN block's 16 characters,
// the identifier right-aligned in 30 "0"-filled ones.
inline constexpr std::size_t kPinBlockWidth = 16;
inline constexpr std::size_t kMerchantIDWidth = 30;

// An integer property that keeps only some numbers: a number of the table
// is stored as it says, any other as `otherwise`. The page library is made
// from the same tables (pagelib/tables_js.cpp).
struct StoredNumber {
    int32_t written;
    int32_t stored;
};
struct NumberChoices {
    std::span<const StoredNumber> kept;
    int32_t otherwise;
    int32_t storedFor(int32_t written) const;
};
const NumberChoices& disconnectTypeChoices();
const NumberChoices& resetTypeChoices();

// Accessors that do more than copy a field.
void card_put_Pin(std::string_view text);
void card_put_MerchantID(std::string_view text);
void card_put_baReaderName(std::string_view text);
std::string_view card_get_baReaderName();
void card_put_iDisConnectType(int32_t value);
void card_put_iResetType(int32_t value);
std::string_view card_get_SupportURL();
void card_put_SupportURL(std::string_view ignored);
std::string_view card_get_isPullPlugReader();
void card_put_isPullPlugReader(std::string_view ignored);

// Keeps the outcome of ConnectCard's site check, which SupportURL reads.
void card_set_SupportURL_outcome(bool passed);

}  // namespace webatm
