// The card's two PIN commands as the reader's own keypad sends them: the
// command the reader completes with the PIN it reads from its keys, and the
// form of the PIN block it puts into it. The reader is told all of it in
// the PIN verify and PIN modify structures of PC/SC (reader.h); the PIN
// itself never passes through the card service.
#pragma once

#include <reader.h>

#include <array>
#include <cstddef>
#include <cstdint>

#include "card/pin.h"

namespace webatm {

// The card's PIN block: the digits as half-bytes from the first one on,
// every other half-byte F, 8 bytes, no length field. The reader overwrites
// the template's leading half-bytes with the digits and leaves the F fill.
struct PinBlockForm {
    uint8_t formatString;  // bmFormatString
    uint8_t blockString;   // bmPINBlockString
    uint8_t lengthFormat;  // bmPINLengthFormat
    std::size_t blockLength;
    uint8_t fill;          // every template byte before the reader writes the digits
};

// bmFormatString: bit 7 byte units, bits 6-3 the block's position in the
// command data, bit 2 clear for left justified, bits 1-0 01 for BCD digits.
inline constexpr uint8_t kFormatByteUnits = 0x80;
inline constexpr uint8_t kFormatBcd = 0x01;
inline constexpr uint8_t formatAt(std::size_t position) { return static_cast<uint8_t>(position << 3); }

inline constexpr PinBlockForm kCardPinBlock{
    .formatString = kFormatByteUnits | formatAt(0) | kFormatBcd,
    .blockString = 0x08,  // no length field (bits 7-4 zero), 8 bytes
    .lengthFormat = 0x00,
    .blockLength = 8,
    .fill = 0xFF};

// One command the reader sends with the PIN in it: the header, and a data
// field that is the PIN block alone.
struct PinPadCommand {
    std::array<uint8_t, 5> header;  // CLA INS P1 P2 Lc
};

inline constexpr std::size_t kCommandHeaderLength = 5;

// VERIFY: P2 is the PIN's reference, replaced by the caller's.
inline constexpr PinPadCommand kPadVerify{{0x00, 0x20, 0x00, 0x10, 0x08}};
// The new PIN into record 1 of the PIN file (selected before).
inline constexpr PinPadCommand kPadWritePin{{0x00, 0xD2, 0x01, 0x04, 0x08}};

inline constexpr std::size_t commandLength(const PinPadCommand& command) {
    return kCommandHeaderLength + command.header[4];
}

// The prompts and timing the reader is asked for.
inline constexpr uint8_t kPadTimeoutSeconds = 30;       // bTimerOut: the whole entry
inline constexpr uint8_t kPadAfterKeySeconds = 15;      // bTimerOut2: after the first key
inline constexpr uint8_t kPadValidationKey = 0x02;      // bEntryValidationCondition: the OK key
inline constexpr uint16_t kPadLanguage = 0x0404;        // wLangId: Chinese (Taiwan)
inline constexpr uint8_t kPadNewPinConfirmed = 0x01;    // bConfirmPIN: new PIN twice, no current one
inline constexpr uint8_t kPadMessageEnterPin = 0x00;    // the reader's own prompts, by index
inline constexpr uint8_t kPadMessageNewPin = 0x01;
inline constexpr uint8_t kPadMessageConfirmPin = 0x02;

// wPINMaxExtraDigit: the fewest digits in the high byte, the most in the low.
inline constexpr uint16_t kPadPinLengths = static_cast<uint16_t>(kMinPinLength << 8 | kMaxPinLength);

// Each structure is its fixed part and the whole command; the command's
// data is the PIN block, which starts where the format says (its first
// byte) and holds the card's longest PIN.
inline constexpr std::size_t kVerifyStructureLength = sizeof(PIN_VERIFY_STRUCTURE) + commandLength(kPadVerify);
inline constexpr std::size_t kModifyStructureLength = sizeof(PIN_MODIFY_STRUCTURE) + commandLength(kPadWritePin);

constexpr bool pinBlockFits(const PinPadCommand& command, const PinBlockForm& form) {
    return command.header[4] == form.blockLength && (form.blockString & 0x0F) == form.blockLength &&
           (form.formatString >> 3 & 0x0F) == 0 && static_cast<std::size_t>(kMaxPinLength) <= 2 * form.blockLength;
}
static_assert(sizeof(PIN_VERIFY_STRUCTURE) == 19 && sizeof(PIN_MODIFY_STRUCTURE) == 24,
              "reader.h's structures are packed");
static_assert(pinBlockFits(kPadVerify, kCardPinBlock) && pinBlockFits(kPadWritePin, kCardPinBlock));
static_assert(kVerifyStructureLength == 19 + 13 && kModifyStructureLength == 24 + 13);

}  // namespace webatm
