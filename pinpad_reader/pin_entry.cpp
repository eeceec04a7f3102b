// The emulated pad's PIN entry (see pin_entry.h).
#include "pinpad_reader/pin_entry.h"

#include <reader.h>

#include <cstring>

namespace pinpad {

namespace {

constexpr std::size_t kHeaderLength = 5;  // CLA INS P1 P2 Lc
// The pad's own codes, in the range readers use for PC/SC part 10 functions.
constexpr std::uint32_t kFeatureCodeBase = 0x330000;

bool fail(std::string* error, const char* reason) {
    if (error) *error = reason;
    return false;
}

// The fields every PIN structure has, whichever of the two it is.
struct PinFormat {
    // Bit 7 selects bytes over bits as the unit of the PIN's position, bits 6 to 3 hold that
    // position, bit 2 means right-justified, and bits 1 and 0 give the digit type.
    std::uint8_t formatString;
    // The high half is the width of the length field in bits, the low half the size of the PIN
    // block in bytes.
    std::uint8_t blockString;
    // Bit 4 selects bytes over bits as the unit, bits 3 to 0 hold the length field's position in
    // the block.
    std::uint8_t lengthFormat;
    // The fewest digits stand in the high byte, the most in the low one: 0x0408 allows 4 to 8.
    std::uint16_t maxExtraDigit;
    std::uint8_t timeout;
};

// MSB-first bits into data, from bit offset on.
void putBits(Bytes& data, std::size_t offset, std::size_t width, std::uint32_t value) {
    // Bit 0 is the top bit of the first byte. Offset 12, width 4 and value 5 set the low half of
    // data[1] to 0101 and leave its high half alone.
    for (std::size_t i = 0; i < width; ++i) {
        const std::size_t bit = offset + i;
        const std::uint8_t mask = static_cast<std::uint8_t>(0x80 >> (bit % 8));
        if (value >> (width - 1 - i) & 1) {
            data[bit / 8] |= mask;
        } else {
            data[bit / 8] &= static_cast<std::uint8_t>(~mask);
        }
    }
}

// Writes the digits into the command's PIN block, which starts blockStart
// bytes into the command data. The template's other bits stay as they are.
bool insertPin(Bytes& command, std::size_t blockStart, const PinFormat& format, const std::string& digits,
               std::string* error) {
    // Relies on carriedCommand having checked that the command holds at least the header;
    // otherwise this subtraction would wrap.
    const std::size_t dataLength = command.size() - kHeaderLength;
    const std::size_t blockBytes = format.blockString & 0x0F;
    if (blockStart + blockBytes > dataLength) return fail(error, "the PIN block lies outside the command");
    const bool byteUnits = format.formatString & 0x80;
    // Format 0x89, block 0x48 and length format 0x04 with PIN 1234: byte units and position 1 put
    // BCD digits at bit 8, giving 12 34 in bytes 1 and 2. The 4-bit length goes to bit 4, so a
    // template byte 0x20 becomes 0x24.
    const std::size_t position = (format.formatString >> 3 & 0x0F) * (byteUnits ? 8 : 1);
    const bool rightJustified = format.formatString & 0x04;
    const unsigned type = format.formatString & 0x03;
    if (type != 1 && type != 2) return fail(error, "only BCD and ASCII PIN formats are emulated");
    const std::size_t digitBits = type == 1 ? 4 : 8;
    const std::size_t pinBits = digits.size() * digitBits;
    const std::size_t blockBits = blockBytes * 8;
    if (position + pinBits > blockBits) return fail(error, "the PIN does not fit its block");

    // Changes go to a copy that is written back at the end, so a refused length field leaves the
    // command as it was.
    Bytes data(command.begin() + kHeaderLength, command.end());
    // Right-justified digits end with the block: four ASCII digits in 8 bytes start at bit 64 - 32
    // = 32, which is byte 4.
    const std::size_t start = blockStart * 8 + (rightJustified ? blockBits - pinBits : position);
    for (std::size_t i = 0; i < digits.size(); ++i) {
        const std::uint32_t digit = static_cast<std::uint32_t>(digits[i] - '0');
        putBits(data, start + i * digitBits, digitBits, type == 1 ? digit : '0' + digit);
    }
    // A width of 0 means that the block has no length field.
    const std::size_t lengthBits = format.blockString >> 4;
    if (lengthBits > 0) {
        const std::size_t lengthPosition = (format.lengthFormat & 0x0F) * (format.lengthFormat & 0x10 ? 8 : 1);
        if (lengthPosition + lengthBits > blockBits) return fail(error, "the PIN length field lies outside its block");
        putBits(data, blockStart * 8 + lengthPosition, lengthBits, static_cast<std::uint32_t>(digits.size()));
    }
    std::copy(data.begin(), data.end(), command.begin() + kHeaderLength);
    return true;
}

// The command a structure carries after its fixed part: a whole short APDU
// whose Lc covers its data, as long as ulDataLength says.
std::optional<Bytes> carriedCommand(std::span<const std::uint8_t> structure, std::size_t fixedLength,
                                    std::uint32_t dataLength, std::string* error) {
    if (structure.size() != fixedLength + dataLength) {
        fail(error, "ulDataLength does not match the structure's length");
        return std::nullopt;
    }
    Bytes command(structure.begin() + static_cast<std::ptrdiff_t>(fixedLength), structure.end());
    // Lc must equal the bytes that follow the header: a 13-byte command needs Lc 8. A trailing Le
    // byte would break the match and be refused.
    if (command.size() < kHeaderLength || command[4] != command.size() - kHeaderLength) {
        fail(error, "the command is no short APDU with its data");
        return std::nullopt;
    }
    return command;
}

// The pad's keys give digits only; the structure says how many it takes.
bool allowedLength(const PinFormat& format, const std::string& digits) {
    const std::size_t fewest = format.maxExtraDigit >> 8;
    const std::size_t most = format.maxExtraDigit & 0xFF;
    const bool onlyDigits = digits.find_first_not_of("0123456789") == std::string::npos;
    return onlyDigits && digits.size() >= fewest && digits.size() <= most;
}

std::chrono::seconds limitOf(const PinFormat& format) {
    // A timeout of 0 selects the default. The limit applies to each prompt separately, so a PIN
    // change can take several times as long.
    return format.timeout ? std::chrono::seconds(format.timeout) : kDefaultTimeout;
}

// An entry that did not end with OK, as the pad answers it; nullopt for OK.
std::optional<Bytes> unfinished(const Entry& entry, const PinFormat& format) {
    // How the entry ended comes first: digits typed before a cancel or time-out are not judged.
    // The length counts only after OK, and a wrong one is answered by the pad without the card
    // seeing a command.
    if (entry.end == EntryEnd::Cancel) return kAnswerCancelled;
    if (entry.end == EntryEnd::Timeout) return kAnswerTimedOut;
    if (!allowedLength(format, entry.digits)) return kAnswerLengthRefused;
    return std::nullopt;
}

// An empty result is the one case that control reports as CardUnreachable; every refusal by the
// pad itself has a value.
std::optional<Bytes> sendOrFail(const Transmit& transmit, const Bytes& command, std::string* error) {
    std::optional<Bytes> answer = transmit(command);
    if (!answer) fail(error, "the card did not answer");
    return answer;
}

void wipe(std::string& secret) {
    // Writing through volatile keeps the compiler from dropping stores to memory that is not read
    // again.
    volatile char* bytes = secret.data();
    for (std::size_t i = 0; i < secret.size(); ++i) bytes[i] = 0;
}

void wipe(Bytes& secret) {
    volatile std::uint8_t* bytes = secret.data();
    for (std::size_t i = 0; i < secret.size(); ++i) bytes[i] = 0;
}

}  // namespace

// featureList and PadReader::control both take the codes from these two functions, so what is
// advertised is also what is recognised.
std::uint32_t verifyControlCode() { return SCARD_CTL_CODE(kFeatureCodeBase + FEATURE_VERIFY_PIN_DIRECT); }
std::uint32_t modifyControlCode() { return SCARD_CTL_CODE(kFeatureCodeBase + FEATURE_MODIFY_PIN_DIRECT); }

// Each entry is a tag, the length 4 and the control code with its highest byte first. With
// pcsc-lite's SCARD_CTL_CODE, tag 6 yields 06 04 42 33 00 06.
Bytes featureList() {
    Bytes list;
    for (const auto& [tag, code] : {std::pair{FEATURE_VERIFY_PIN_DIRECT, verifyControlCode()},
                                    std::pair{FEATURE_MODIFY_PIN_DIRECT, modifyControlCode()}}) {
        list.push_back(static_cast<std::uint8_t>(tag));
        list.push_back(4);
        for (int shift = 24; shift >= 0; shift -= 8) list.push_back(static_cast<std::uint8_t>(code >> shift));
    }
    return list;
}

std::optional<Bytes> verifyPin(std::span<const std::uint8_t> structure, const AwaitEntry& await,
                               const Transmit& transmit, std::string* error) {
    PIN_VERIFY_STRUCTURE fixed;
    if (structure.size() < sizeof fixed) {
        fail(error, "shorter than a PIN verify structure");
        return kAnswerStructureRefused;
    }
    // Copied out because the caller's bytes need not be aligned for the structure.
    std::memcpy(&fixed, structure.data(), sizeof fixed);
    std::optional<Bytes> command = carriedCommand(structure, sizeof fixed, fixed.ulDataLength, error);
    // A malformed structure is refused before the prompt, so nobody types a PIN that could not be
    // used.
    if (!command) return kAnswerStructureRefused;
    const PinFormat format{fixed.bmFormatString, fixed.bmPINBlockString, fixed.bmPINLengthFormat,
                           fixed.wPINMaxExtraDigit, fixed.bTimerOut};
    Entry entry = await(Prompt::CurrentPin, limitOf(format));
    std::optional<Bytes> answer = unfinished(entry, format);
    // An empty answer here means that the entry ended with OK and an allowed length.
    if (!answer) {
        answer = insertPin(*command, 0, format, entry.digits, error) ? sendOrFail(transmit, *command, error)
                                                                     : kAnswerStructureRefused;
    }
    // Reached whether the command was sent, refused or never completed, so the typed digits and
    // the filled-in command are overwritten on each of these paths.
    wipe(entry.digits);
    wipe(*command);
    return answer;
}

std::optional<Bytes> modifyPin(std::span<const std::uint8_t> structure, const AwaitEntry& await,
                               const Transmit& transmit, std::string* error) {
    PIN_MODIFY_STRUCTURE fixed;
    if (structure.size() < sizeof fixed) {
        fail(error, "shorter than a PIN modify structure");
        return kAnswerStructureRefused;
    }
    std::memcpy(&fixed, structure.data(), sizeof fixed);
    std::optional<Bytes> command = carriedCommand(structure, sizeof fixed, fixed.ulDataLength, error);
    if (!command) return kAnswerStructureRefused;
    const PinFormat format{fixed.bmFormatString, fixed.bmPINBlockString, fixed.bmPINLengthFormat,
                           fixed.wPINMaxExtraDigit, fixed.bTimerOut};
    // Bit 1 asks for the current PIN and bit 0 for a repeat of the new one: 3 gives three prompts,
    // 1 gives two, 0 only the new PIN.
    const bool askCurrent = fixed.bConfirmPIN & 0x02;
    const bool confirmNew = fixed.bConfirmPIN & 0x01;

    Entry current, fresh, again;
    std::optional<Bytes> answer;
    // From here on, answer stays empty while all goes well; the first entry that fails sets it,
    // and the later prompts and the card are skipped.
    if (askCurrent) answer = unfinished(current = await(Prompt::CurrentPin, limitOf(format)), format);
    if (!answer) answer = unfinished(fresh = await(Prompt::NewPin, limitOf(format)), format);
    if (!answer && confirmNew) {
        answer = unfinished(again = await(Prompt::ConfirmNewPin, limitOf(format)), format);
        if (!answer && again.digits != fresh.digits) answer = kAnswerEntriesDiffer;
    }
    if (!answer) {
        // Both PINs go into the same command, each at its own byte offset, for example 0 and 8 for
        // two 8-byte blocks. If the second does not fit, the half-filled command is not sent.
        const bool inserted =
            (!askCurrent || insertPin(*command, fixed.bInsertionOffsetOld, format, current.digits, error)) &&
            insertPin(*command, fixed.bInsertionOffsetNew, format, fresh.digits, error);
        answer = inserted ? sendOrFail(transmit, *command, error) : kAnswerStructureRefused;
    }
    // Entries that were not asked for are empty, so wiping all three needs no check.
    for (std::string* digits : {&current.digits, &fresh.digits, &again.digits}) wipe(*digits);
    wipe(*command);
    return answer;
}

}  // namespace pinpad
