// The property table: each name with the accessors of its card-state field.
#include "card/properties.h"

#include <array>
#include <type_traits>

#include "card/amount.h"
#include "card/card_state.h"

namespace webatm {

namespace {

// Accessors of a plain field, made from a pointer to the member (and an
// index for the numbered fields kept as arrays).
template <auto Field>
int32_t readInteger() {
    // Keeps the low 32 bits of a wider field, so a 64-bit value of 0xFFFFFFFF is read as -1.
    return static_cast<int32_t>(g_card.*Field);
}
template <auto Field>
void writeInteger(int32_t value) {
    using FieldType = std::remove_reference_t<decltype(g_card.*Field)>;
    // The step through int64_t makes -1 fill a 64-bit field with ones, even an unsigned one, and
    // readInteger then gives -1 back. A narrower field keeps just the low bits.
    g_card.*Field = static_cast<FieldType>(static_cast<int64_t>(value));  // sign-extended
}
template <auto Field>
std::string_view readText() {
    // A view owns no characters, so a caller that needs the text after the field changes must copy
    // it first.
    return (g_card.*Field).view();
}
template <auto Field>
void writeText(std::string_view value) {
    (g_card.*Field).assign(value);
}
template <auto Array, int Index>
std::string_view readElement() {
    // Index is a template argument because the table holds plain function pointers, which cannot
    // carry an index of their own. Each element thus gets its own pair of functions.
    return (g_card.*Array)[Index].view();
}
template <auto Array, int Index>
void writeElement(std::string_view value) {
    (g_card.*Array)[Index].assign(value);
}

template <auto Field>
constexpr Property integerField(const char* name) {
    // The unused pair of accessors is null here and in the makers below. Whoever uses a Property
    // must look at its type before calling through it: an Integer has no text accessors, and a
    // Text has no integer ones.
    return {name, PropertyType::Integer, readInteger<Field>, writeInteger<Field>, nullptr, nullptr};
}
template <auto Field>
constexpr Property textField(const char* name) {
    return {name, PropertyType::Text, nullptr, nullptr, readText<Field>, writeText<Field>};
}
template <auto Array, int Index>
constexpr Property textElement(const char* name) {
    return {name, PropertyType::Text, nullptr, nullptr, readElement<Array, Index>,
            writeElement<Array, Index>};
}
// For fields where a plain read or write is not enough. Either side can still be a plain accessor,
// as with iResetType, which pairs readInteger with its own put function.
constexpr Property specialInteger(const char* name, int32_t (*get)(), void (*put)(int32_t)) {
    return {name, PropertyType::Integer, get, put, nullptr, nullptr};
}
// The text counterpart: Pin, money and MerchantID replace only the write, while baReaderName,
// SupportURL and isPullPlugReader replace both sides.
constexpr Property specialText(const char* name, std::string_view (*get)(),
                               void (*put)(std::string_view)) {
    return {name, PropertyType::Text, nullptr, nullptr, get, put};
}

using S = CardState;

// kPropertyCount has to change together with this list: one entry too many does not compile, while
// one too few leaves a last entry without name or accessors. The number in a name is not always
// the index: account0 is element 0, but caReader1 and tradeLog1 are also element 0, so tradeLog10
// is element 9. Code that assigns to g_card directly, as card_VerifyPIN does with Pin, bypasses
// the put functions named here.
constexpr std::array<Property, kPropertyCount> kProperties = {
    integerField<&S::iNoR>("iNoR"),
    textElement<&S::caReader, 0>("caReader1"),
    textElement<&S::caReader, 1>("caReader2"),
    textElement<&S::caReader, 2>("caReader3"),
    textElement<&S::caReader, 3>("caReader4"),
    textElement<&S::caReader, 4>("caReader5"),
    specialText("baReaderName", card_get_baReaderName, card_put_baReaderName),
    specialInteger("iDisConnectType", readInteger<&S::iDisConnectType>, card_put_iDisConnectType),
    integerField<&S::ulProtocol>("ulProtocol"),
    integerField<&S::ulState>("ulState"),
    integerField<&S::ulLen>("ulLen"),
    textField<&S::baATR>("baATR"),
    textElement<&S::account, 0>("account0"),
    textElement<&S::account, 1>("account1"),
    textElement<&S::account, 2>("account2"),
    textElement<&S::account, 3>("account3"),
    textElement<&S::account, 4>("account4"),
    textElement<&S::account, 5>("account5"),
    textElement<&S::account, 6>("account6"),
    textElement<&S::account, 7>("account7"),
    textElement<&S::importaccount, 0>("importaccount0"),
    textElement<&S::importaccount, 1>("importaccount1"),
    textElement<&S::importaccount, 2>("importaccount2"),
    textElement<&S::importaccount, 3>("importaccount3"),
    textElement<&S::importaccount, 4>("importaccount4"),
    textElement<&S::importaccount, 5>("importaccount5"),
    textElement<&S::importaccount, 6>("importaccount6"),
    textElement<&S::importaccount, 7>("importaccount7"),
    textField<&S::issueNo>("issueNo"),
    textField<&S::Remark>("Remark"),
    integerField<&S::bPq>("bPq"),
    textField<&S::baBuf>("baBuf"),
    specialText("Pin", readText<&S::Pin>, card_put_Pin),
    textField<&S::FdId>("FdId"),
    textField<&S::FdChkCode>("FdChkCode"),
    integerField<&S::curAccntIndex>("curAccntIndex"),
    textField<&S::Account>("Account"),
    textField<&S::ICC>("ICC"),
    textField<&S::TACLen>("TACLen"),
    textField<&S::TAC>("TAC"),
    textField<&S::PCode>("PCode"),
    specialText("money", readText<&S::money>, card_put_money),
    textField<&S::AcceptNo>("AcceptNo"),
    textField<&S::ImprtAccnt>("ImprtAccnt"),
    textField<&S::DateTime>("DateTime"),
    textField<&S::AgencyNo>("AgencyNo"),
    integerField<&S::uiSW12>("uiSW12"),
    textField<&S::PaymentType>("PaymentType"),
    textField<&S::CancelNo>("CancelNo"),
    specialText("MerchantID", readText<&S::MerchantID>, card_put_MerchantID),
    integerField<&S::CheckPINLength>("CheckPINLength"),
    integerField<&S::CheckPINType>("CheckPINType"),
    integerField<&S::dwAttrId>("dwAttrId"),
    textField<&S::pbAttr>("pbAttr"),
    integerField<&S::pcbAttrLen>("pcbAttrLen"),
    specialInteger("iResetType", readInteger<&S::iResetType>, card_put_iResetType),
    textField<&S::InquiryTxnID>("InquiryTxnID"),
    textField<&S::TransferTxnID>("TransferTxnID"),
    textElement<&S::tradeLog, 0>("tradeLog1"),
    textElement<&S::tradeLog, 1>("tradeLog2"),
    textElement<&S::tradeLog, 2>("tradeLog3"),
    textElement<&S::tradeLog, 3>("tradeLog4"),
    textElement<&S::tradeLog, 4>("tradeLog5"),
    textElement<&S::tradeLog, 5>("tradeLog6"),
    textElement<&S::tradeLog, 6>("tradeLog7"),
    textElement<&S::tradeLog, 7>("tradeLog8"),
    textElement<&S::tradeLog, 8>("tradeLog9"),
    textElement<&S::tradeLog, 9>("tradeLog10"),
    textField<&S::OptionData1>("OptionData1"),
    specialText("SupportURL", card_get_SupportURL, card_put_SupportURL),
    textField<&S::ExpenseTxnID>("ExpenseTxnID"),
    textField<&S::noPullPlugReader>("noPullPlugReader"),
    specialText("isPullPlugReader", card_get_isPullPlugReader, card_put_isPullPlugReader),
    textField<&S::randomNumber>("randomNumber"),
    integerField<&S::PinEntry>("PinEntry"),
};

}  // namespace

// The span refers to the constant table itself, so it stays valid for the whole run and its
// positions follow the order of the list above.
std::span<const Property, kPropertyCount> scriptProperties() { return kProperties; }

// A linear search, comparing whole names and respecting case. Account and account0 are different
// properties, and plain account finds nothing. If a name were listed twice, the first entry would
// win.
const Property* findProperty(std::string_view name) {
    for (const Property& property : kProperties) {
        // The pointer leads into the table, so the caller may keep it and must not free it.
        if (name == property.name) return &property;
    }
    // An unknown name is an ordinary outcome, so callers have to test for null before using the
    // result.
    return nullptr;
}

}  // namespace webatm
