// The emulated pad's PIN entry: a structure and the person's entries in, the
// command the card gets (or the pad's own answer) out.
#include <gtest/gtest.h>
#include <reader.h>

#include <cstring>
#include <deque>

#include "cardsim/bytes.h"
#include "pinpad_reader/pin_entry.h"

namespace pinpad {
namespace {

// Hex with spaces for readability.
Bytes hex(std::string_view text) {
    std::string digits(text);
    // fromHex gets digits only, so "00200010 08" and "0020001008" give the same five bytes and the
    // cases can group them as they like.
    std::erase(digits, ' ');
    return cardsim::fromHex(digits).value();
}

// The fields of a PC/SC PIN structure that say how digits are laid out. The high byte of lengths
// is the fewest digits taken and the low byte the most, so the default 0x040C allows 4 to 12.
struct Format {
    std::uint8_t formatString;
    std::uint8_t blockString;
    std::uint8_t lengthFormat;
    std::uint16_t lengths = 0x040C;
};

// Lays the command directly behind the fixed fields, as the pad expects it. ulDataLength counts
// the command alone, not the structure before it; the refusal cases depend on that number being
// right here.
Bytes verifyStructure(const Format& format, const Bytes& command) {
    PIN_VERIFY_STRUCTURE fixed{};
    fixed.bmFormatString = format.formatString;
    fixed.bmPINBlockString = format.blockString;
    fixed.bmPINLengthFormat = format.lengthFormat;
    fixed.wPINMaxExtraDigit = format.lengths;
    fixed.ulDataLength = static_cast<std::uint32_t>(command.size());
    Bytes structure(sizeof fixed);
    std::memcpy(structure.data(), &fixed, sizeof fixed);
    structure.insert(structure.end(), command.begin(), command.end());
    return structure;
}

// As verifyStructure, with what a PIN change adds. Bit 0 of confirm asks for the new PIN twice and
// bit 1 asks for the current PIN first, so 0x03 takes three entries and 0x01 takes two. The
// offsets count bytes from the start of the command's data, not from its header.
Bytes modifyStructure(const Format& format, std::uint8_t confirm, std::uint8_t offsetOld, std::uint8_t offsetNew,
                      const Bytes& command) {
    PIN_MODIFY_STRUCTURE fixed{};
    fixed.bmFormatString = format.formatString;
    fixed.bmPINBlockString = format.blockString;
    fixed.bmPINLengthFormat = format.lengthFormat;
    fixed.bInsertionOffsetOld = offsetOld;
    fixed.bInsertionOffsetNew = offsetNew;
    fixed.wPINMaxExtraDigit = format.lengths;
    fixed.bConfirmPIN = confirm;
    fixed.ulDataLength = static_cast<std::uint32_t>(command.size());
    Bytes structure(sizeof fixed);
    std::memcpy(structure.data(), &fixed, sizeof fixed);
    structure.insert(structure.end(), command.begin(), command.end());
    return structure;
}

// The person's entries in order, and the one command the card got.
struct PadRun {
    std::deque<Entry> entries;
    // Stays empty when the pad answers by itself, which is how the cases tell a refusal from an
    // answer of the card.
    std::vector<Bytes> sent;
    std::vector<Prompt> prompts;

    // The returned function holds a pointer to this PadRun, so the run must stay alive and in
    // place while the pad uses it. The time limit is ignored: entries are there at once.
    AwaitEntry await() {
        return [this](Prompt prompt, std::chrono::seconds) {
            prompts.push_back(prompt);
            // Once the list has run out a default Entry is given, since front() and pop_front() on
            // an empty deque are undefined. A prompt too many then shows up in prompts.
            Entry next = entries.empty() ? Entry{} : entries.front();
            if (!entries.empty()) entries.pop_front();
            return next;
        };
    }
    Transmit transmit() {
        return [this](const Bytes& command) -> std::optional<Bytes> {
            sent.push_back(command);
            return hex("9000");
        };
    }
};

TEST(PinEntry, DigitsGoWhereTheFormatSays) {
    struct Case {
        const char* what;
        Format format;
        const char* templateData;
        const char* digits;
        const char* sentData;
    };
    // The first byte of a format reads from the top: bit 7 picks bytes or bits as the unit, bits 6
    // to 3 give the position, bit 2 justifies right, and bits 1 and 0 pick the digit coding. So
    // 0x8A is byte 1 in ASCII, and 0x21 is bit 4 in BCD. In the ISO case, 0x48 asks for a length 4
    // bits wide and a block of 8 bytes, and 0x04 puts that length at bit 4: six digits turn 2F
    // into 26.
    const Case cases[] = {
        {"the card's own: BCD from the left, F fill kept", {0x81, 0x08, 0x00}, "FFFFFFFFFFFFFFFF", "123456",
         "123456FFFFFFFFFF"},
        {"BCD right justified", {0x85, 0x08, 0x00}, "FFFFFFFFFFFFFFFF", "1234", "FFFFFFFFFFFF1234"},
        {"ASCII from byte 1", {0x8A, 0x08, 0x00}, "0000000000000000", "1234", "0031323334000000"},
        {"ISO 9564 format 2: length in the first half-byte after a 2", {0x89, 0x48, 0x04}, "2FFFFFFFFFFFFFFF",
         "123456", "26123456FFFFFFFF"},
        {"bit units: BCD from bit 4", {0x21, 0x08, 0x00}, "FFFFFFFFFFFFFFFF", "1234", "F1234FFFFFFFFFFF"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PadRun run;
        run.entries.push_back({c.digits, EntryEnd::Ok});
        std::string error;
        // The 08 is the length byte for the eight template bytes after it. Template bytes that no
        // digit or length covers must reach the card as they stand.
        const Bytes structure = verifyStructure(c.format, hex(std::string("00200010 08") + c.templateData));
        EXPECT_EQ(verifyPin(structure, run.await(), run.transmit(), &error), hex("9000")) << error;
        // Must stop the case here, as the next line reads sent[0].
        ASSERT_EQ(run.sent.size(), 1u);
        EXPECT_EQ(run.sent[0], hex(std::string("00200010 08") + c.sentData));
    }
}

TEST(PinEntry, ModifyTakesItsEntriesAndOffsets) {
    const Format bcd{0x81, 0x04, 0x00};
    PadRun run;
    run.entries = {{"1111", EntryEnd::Ok}, {"2222", EntryEnd::Ok}, {"2222", EntryEnd::Ok}};
    std::string error;
    // Each block is 4 bytes wide, so offsets 0 and 4 put the two PINs side by side in the 8 data
    // bytes: 1111FFFF, then 2222FFFF.
    const Bytes structure = modifyStructure(bcd, 0x03, 0, 4, hex("00240000 08 FFFFFFFF FFFFFFFF"));
    EXPECT_EQ(modifyPin(structure, run.await(), run.transmit(), &error), hex("9000")) << error;
    EXPECT_EQ(run.prompts, (std::vector<Prompt>{Prompt::CurrentPin, Prompt::NewPin, Prompt::ConfirmNewPin}));
    ASSERT_EQ(run.sent.size(), 1u);
    EXPECT_EQ(run.sent[0], hex("00240000 08 1111FFFF 2222FFFF"));
}

TEST(PinEntry, PadAnswersItselfWhenTheEntryOrTheStructureWillNotDo) {
    // 0x060C takes 6 to 12 digits, so the entries of 5 and of 13 below fall just outside at either
    // end.
    const Format bcd{0x81, 0x08, 0x00, 0x060C};
    const Bytes verify = verifyStructure(bcd, hex("0020001008 FFFFFFFFFFFFFFFF"));
    Bytes lengthsWrong = verify;
    // The command is 5 + 8 = 13 bytes long. This changes the first byte of the length field, the
    // low one on a little-endian machine, and so makes it claim 12.
    lengthsWrong[offsetof(PIN_VERIFY_STRUCTURE, ulDataLength)] = 12;
    struct Case {
        const char* what;
        Bytes structure;
        std::vector<Entry> entries;
        Bytes answer;
    };
    // The structure cases each break one thing and come with a good PIN, so the entry can't be the
    // cause of the refusal. For example, Lc says 9 over 8 data bytes, or a block of 8 bytes meets
    // only 4 bytes of data.
    const Case cases[] = {
        {"cancel", verify, {{"12", EntryEnd::Cancel}}, kAnswerCancelled},
        {"time-out", verify, {{"", EntryEnd::Timeout}}, kAnswerTimedOut},
        {"too few digits", verify, {{"12345", EntryEnd::Ok}}, kAnswerLengthRefused},
        {"too many digits", verify, {{"1234567890123", EntryEnd::Ok}}, kAnswerLengthRefused},
        {"new PINs differ", modifyStructure(bcd, 0x01, 0, 0, hex("00D2010408 FFFFFFFFFFFFFFFF")),
         {{"123456", EntryEnd::Ok}, {"123457", EntryEnd::Ok}}, kAnswerEntriesDiffer},
        {"ulDataLength is not the command's", lengthsWrong, {{"123456", EntryEnd::Ok}}, kAnswerStructureRefused},
        {"Lc is not the data's", verifyStructure(bcd, hex("0020001009 FFFFFFFFFFFFFFFF")), {{"123456", EntryEnd::Ok}},
         kAnswerStructureRefused},
        {"block past the command", verifyStructure({0x81, 0x08, 0x00, 0x060C}, hex("0020001004 FFFFFFFF")),
         {{"123456", EntryEnd::Ok}}, kAnswerStructureRefused},
        {"binary digits", verifyStructure({0x80, 0x08, 0x00, 0x060C}, hex("0020001008 FFFFFFFFFFFFFFFF")),
         {{"123456", EntryEnd::Ok}}, kAnswerStructureRefused},
        {"shorter than a structure", Bytes(10, 0), {{"123456", EntryEnd::Ok}}, kAnswerStructureRefused},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PadRun run;
        run.entries.assign(c.entries.begin(), c.entries.end());
        // Compares text, not pointers. The string must stay equal to the case's name above, or the
        // modify structure would go to verifyPin.
        const bool modify = c.what == std::string("new PINs differ");
        const auto answer = modify ? modifyPin(c.structure, run.await(), run.transmit(), nullptr)
                                   : verifyPin(c.structure, run.await(), run.transmit(), nullptr);
        EXPECT_EQ(answer, c.answer);
        // Whatever the reason for the answer, the card must not have seen a command, since one
        // could cost it a PIN try.
        EXPECT_TRUE(run.sent.empty());
    }
}

TEST(PinEntry, FeatureListNamesBothFunctions) {
    // Each item is a tag, the length 4 and a control code with its highest byte first. The codes
    // must match the two functions below, which give the same values as numbers.
    EXPECT_EQ(featureList(), hex("06 04 42330006 07 04 42330007"));
    EXPECT_EQ(verifyControlCode(), 0x42330006u);
    EXPECT_EQ(modifyControlCode(), 0x42330007u);
}

}  // namespace
}  // namespace pinpad
