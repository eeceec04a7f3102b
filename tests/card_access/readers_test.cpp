// The PC/SC context and the readers: ConnectReader, DisConnectReader,
// ListReaders, CheckCardInsert, GetReaderStatus.
#include <reader.h>
#include <winscard.h>

#include "tests/card_access/card_access_fixture.h"

namespace webatm::test {
namespace {

// Runs the plug-in's context and reader calls against the PC/SC double and checks what they leave
// in the shared g_card record. The calls build on each other: ConnectReader puts a context in
// g_card, ListReaders and CheckCardInsert work with it, and GetReaderStatus is used once a card is
// connected. Because the fields of g_card outlive a call, many tests run a good call first and
// then a failing or shorter one, to see which fields are rewritten and which keep their old value.
class Readers : public CardAccess {
protected:
    // The reset also drops the reader the fixture attached, so a count of 0 leaves none at all.
    // Names are numbered from 1, so field k of a listing should hold the prefix and k + 1.
    static void attachReaders(int count, const std::string& prefix) {
        pcscdouble::reset();
        for (int i = 1; i <= count; ++i) pcscdouble::addReader(prefix + std::to_string(i));
    }
    // Gives 1 when no context could be opened, which cannot be confused with the negative PC/SC
    // codes that ListReaders passes on.
    static int64_t listReaders() {
        if (run(card_ConnectReader) != 0) return 1;
        return run(card_ListReaders);
    }
};

TEST_F(Readers, ConnectReaderEstablishesAUserContext) {
    EXPECT_EQ(run(card_ConnectReader), 0);
    EXPECT_NE(g_card.hContext, 0);
    EXPECT_EQ(pcscdouble::lastArguments().establishScope, static_cast<unsigned long>(SCARD_SCOPE_USER));
    // Kept for comparison: since the handle is not zeroed on release, the second DisConnectReader
    // hands the same stale handle to PC/SC, which refuses it.
    const SCARDCONTEXT context = g_card.hContext;
    EXPECT_EQ(run(card_DisConnectReader), 0);
    EXPECT_EQ(g_card.hContext, context) << "the released handle stays";
    EXPECT_EQ(run(card_DisConnectReader), static_cast<int32_t>(SCARD_E_INVALID_HANDLE));
}

TEST_F(Readers, ContextFailuresArePassedOn) {
    pcscdouble::failCall("SCardEstablishContext", 1, SCARD_E_NO_SERVICE);
    EXPECT_EQ(run(card_ConnectReader), static_cast<int32_t>(SCARD_E_NO_SERVICE));
    // ListReaders does not open a context of its own when the one before it failed.
    EXPECT_EQ(run(card_ListReaders), static_cast<int32_t>(SCARD_E_INVALID_HANDLE)) << "no context";
}

struct Listing {
    int before;  // readers of an earlier listing, 0 for none
    int now;
    int iNoR;
    int lastNewField;  // index of the last field holding a new name
};

TEST_F(Readers, ListingFillsTheFieldsInOrder) {
    // In the second case two new names follow a listing of four: fields 0 and 1 are new, field 2
    // becomes empty and field 3 still reads "Old Reader 4". In the last case iNoR counts all 12
    // readers although only nine names are kept, so iNoR may exceed the number of filled fields.
    const Listing cases[] = {{0, 1, 1, 0}, {4, 2, 2, 1}, {0, 9, 9, 8}, {0, 12, 12, 8}};
    for (const Listing& c : cases) {
        SCOPED_TRACE(testing::Message() << c.before << " then " << c.now << " readers");
        // Without this, names from the case before would remain in the fields that are expected to
        // be empty.
        resetCardState();
        if (c.before) {
            attachReaders(c.before, "Old Reader ");
            ASSERT_EQ(listReaders(), 0);
        }
        attachReaders(c.now, "Reader ");
        ASSERT_EQ(listReaders(), 0);
        EXPECT_EQ(g_card.iNoR, c.iNoR);
        for (int k = 0; k <= c.lastNewField; ++k) EXPECT_EQ(g_card.caReader[k].view(), "Reader " + std::to_string(k + 1));
        // The field after the last kept name receives the empty entry.
        EXPECT_TRUE(g_card.caReader[c.lastNewField + 1].empty());
        for (int k = c.lastNewField + 2; k < kReaderFields; ++k) {
            const std::string old = k < c.before ? "Old Reader " + std::to_string(k + 1) : "";
            EXPECT_EQ(g_card.caReader[k].view(), old) << "field " << k + 1 << " keeps the earlier listing";
        }
        // The length offered to PC/SC is fixed, so a longer list fails as a whole instead of being
        // cut.
        EXPECT_EQ(pcscdouble::lastArguments().listReadersLength, 2048u);
    }
}

TEST_F(Readers, NoReaderLeavesTheListAsItWas) {
    ASSERT_EQ(listReaders(), 0);
    ASSERT_EQ(g_card.iNoR, 1);
    pcscdouble::removeReader(kReader);
    EXPECT_EQ(run(card_ListReaders), static_cast<int32_t>(SCARD_E_NO_READERS_AVAILABLE));
    // The codes turn negative once narrowed to 32 bits, so a caller can tell a failure by its
    // sign.
    EXPECT_LT(static_cast<int32_t>(SCARD_E_NO_READERS_AVAILABLE), 0);
    EXPECT_EQ(g_card.iNoR, 1);
    EXPECT_EQ(g_card.caReader[0].view(), kReader);
}

TEST_F(Readers, NoReaderBeforeAnyListing) {
    pcscdouble::reset();
    // This is the code of ListReaders and not the helper's 1, so a context can be opened with no
    // reader attached.
    EXPECT_EQ(listReaders(), static_cast<int32_t>(SCARD_E_NO_READERS_AVAILABLE));
    EXPECT_EQ(g_card.iNoR, 0);
}

TEST_F(Readers, AListTooLongForTheBufferFails) {
    attachReaders(0, "");
    // Twelve names of 200 characters, each with its terminator, and the final one make 12 * 201 +
    // 1 = 2413 bytes, more than the 2048 offered. The letters differ to keep the names distinct.
    for (int i = 0; i < 12; ++i) pcscdouble::addReader(std::string(200, static_cast<char>('A' + i)));
    EXPECT_EQ(listReaders(), static_cast<int32_t>(SCARD_E_INSUFFICIENT_BUFFER));
    EXPECT_EQ(g_card.iNoR, 0);
}

TEST_F(Readers, ANameTooLongForItsFieldIsCut) {
    attachReaders(0, "");
    // The list still fits the buffer; only the 255 characters of the field are exceeded. "Short"
    // must come out whole after it, so the walk through the list has to advance by the full 600
    // characters and not by the part that was kept.
    const std::string longName(600, 'R');
    pcscdouble::addReader(longName);
    pcscdouble::addReader("Short");
    ASSERT_EQ(listReaders(), 0);
    EXPECT_EQ(g_card.caReader[0].view(), longName.substr(0, 255));
    EXPECT_EQ(g_card.caReader[1].view(), "Short");
    EXPECT_EQ(g_card.iNoR, 2);
}

TEST_F(Readers, CheckCardInsertTellsWhetherACardIsIn) {
    ASSERT_EQ(run(card_ConnectReader), 0);
    g_card.baReaderName = kReader;
    // The result reads the opposite way to a yes or no: 0 means a card is in, 1 means none.
    EXPECT_EQ(run(card_CheckCardInsert), 1);
    EXPECT_EQ(pcscdouble::lastArguments().statusChangeTimeout, 1000u);
    pcscdouble::insertCard(kReader, RecordCard{}.served());
    EXPECT_EQ(run(card_CheckCardInsert), 0);
    // SCardGetStatusChange waits until the state differs from dwCurrentState, so the copy makes
    // the next query look for a change since this one.
    EXPECT_TRUE(g_card.ReaderState.dwCurrentState & SCARD_STATE_PRESENT) << "event state copied to current";
    pcscdouble::removeCard(kReader);
    EXPECT_EQ(run(card_CheckCardInsert), 1);
}

TEST_F(Readers, CheckCardInsertAnswersFromTheRecordWhenTheQueryFails) {
    ASSERT_EQ(run(card_ConnectReader), 0);
    g_card.baReaderName = kReader;
    pcscdouble::insertCard(kReader, RecordCard{}.served());
    ASSERT_EQ(run(card_CheckCardInsert), 0);
    pcscdouble::removeCard(kReader);
    // The card is already out, but the failed query brings no new event state, so the answer is
    // still that of the query before.
    pcscdouble::failCall("SCardGetStatusChange", 1, SCARD_E_NO_SERVICE);
    EXPECT_EQ(run(card_CheckCardInsert), 0) << "the event state of the previous query stays";
    g_card.baReaderName = "No Such Reader";
    EXPECT_EQ(run(card_CheckCardInsert), 0) << "PC/SC refuses an unknown reader: the record's answer stays";
    g_card.baReaderName = kReader;
    // The first query that succeeds again corrects the answer.
    EXPECT_EQ(run(card_CheckCardInsert), 1);
}

TEST_F(Readers, GetReaderStatusReadsAnAttributeAsHex) {
    pcscdouble::insertCard(kReader, RecordCard{}.served());
    connect();
    pcscdouble::setAttribute(kReader, SCARD_ATTR_VENDOR_IFD_SERIAL_NO, hexBytes("01 9F A0 2B FF"));
    g_card.dwAttrId = SCARD_ATTR_VENDOR_IFD_SERIAL_NO;
    EXPECT_EQ(run(card_GetReaderStatus), 0);
    // pcbAttrLen counts bytes and pbAttr holds two characters for each, so 5 bytes give 10
    // characters.
    EXPECT_EQ(g_card.pcbAttrLen, 5);
    EXPECT_EQ(g_card.pbAttr.view(), "019FA02BFF");
    EXPECT_EQ(pcscdouble::lastArguments().getAttribLength, static_cast<unsigned long>(MAX_BUFFER_SIZE))
        << "the most pcsc-lite accepts";

    g_card.dwAttrId = SCARD_ATTR_ATR_STRING;
    EXPECT_EQ(run(card_GetReaderStatus), 0);
    EXPECT_EQ(g_card.pcbAttrLen, 12);
    EXPECT_EQ(g_card.pbAttr.view(), hexText(pcscdouble::defaultAtr()));
}

TEST_F(Readers, GetReaderStatusFailureKeepsTheLastValue) {
    pcscdouble::insertCard(kReader, RecordCard{}.served());
    connect();
    g_card.dwAttrId = SCARD_ATTR_ATR_STRING;
    ASSERT_EQ(run(card_GetReaderStatus), 0);
    // A refused attribute must leave both the length and the text of the ATR read before.
    g_card.dwAttrId = SCARD_ATTR_MAXINPUT;  // not offered by the reader
    EXPECT_EQ(run(card_GetReaderStatus), static_cast<int32_t>(SCARD_E_UNSUPPORTED_FEATURE));
    EXPECT_EQ(g_card.pcbAttrLen, 12);
    EXPECT_EQ(g_card.pbAttr.view(), hexText(pcscdouble::defaultAtr()));
    pcscdouble::removeCard(kReader);
    g_card.dwAttrId = SCARD_ATTR_ATR_STRING;
    EXPECT_EQ(run(card_GetReaderStatus), static_cast<int32_t>(SCARD_W_REMOVED_CARD));
}

TEST_F(Readers, AnAttributeTooLongForItsFieldIsCut) {
    pcscdouble::insertCard(kReader, RecordCard{}.served());
    connect();
    Bytes value(200);
    // Each byte equals its index, so a shifted or repeated part would show in the text.
    for (std::size_t i = 0; i < value.size(); ++i) value[i] = static_cast<std::uint8_t>(i);
    pcscdouble::setAttribute(kReader, SCARD_ATTR_VENDOR_IFD_SERIAL_NO, value);
    g_card.dwAttrId = SCARD_ATTR_VENDOR_IFD_SERIAL_NO;
    EXPECT_EQ(run(card_GetReaderStatus), 0);
    EXPECT_EQ(g_card.pcbAttrLen, 200);
    // 200 bytes make 400 characters, of which 255 fit. The cut falls inside a byte: 127 whole
    // bytes and then the "7" of 7F. pcbAttrLen still tells the full 200, so it cannot be used as
    // the length of the text.
    EXPECT_EQ(g_card.pbAttr.view(), hexText(value).substr(0, 255));
}

}  // namespace
}  // namespace webatm::test
