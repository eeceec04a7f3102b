// The PC/SC context and the readers: ConnectReader, DisConnectReader,
// ListReaders, CheckCardInsert, GetReaderStatus.
#include <algorithm>
#include <string>

#include "card/card_state.h"
#include "card/hex.h"
#include "card/operations.h"
#include "card/pcsc_call.h"
#include "card/reader_state_query.h"
#include "card/result_codes.h"
#include "card/session_end.h"

namespace webatm {

namespace {

constexpr DWORD kListBufferSize = 2048;
constexpr DWORD kAttributeBufferSize = 2048;
// pcsc-lite refuses every attribute query that offers more than its
// MAX_BUFFER_SIZE (SCARD_E_INSUFFICIENT_BUFFER), so the 2048-byte buffer is
// offered with that length; no attribute is longer.
constexpr DWORD kAttributeLengthOffered = std::min<DWORD>(kAttributeBufferSize, MAX_BUFFER_SIZE);
constexpr DWORD kCardInsertTimeoutMs = 1000;
// Names from the tenth on all go into the last field, each over the one before.
constexpr int kLastReaderField = kReaderFields - 1;

// Walks a PC/SC multi-string of length characters: every NUL closes one
// entry, the list's final NUL an empty one. Gives the number of entries.
int storeReaderNames(const char* list, DWORD length) {
    int entries = 0;
    std::string name;
    for (DWORD i = 0; i < length; ++i) {
        if (list[i] != '\0') {
            name += list[i];
            continue;
        }
        // A name too long for its field is cut to the field's 255 characters.
        g_card.caReader[std::min(entries, kLastReaderField)] = name;
        name.clear();
        ++entries;
    }
    return entries;
}

// Valid to pcsc-lite's client and still answered by the service: the
// client alone holds a context of a pcscd that has gone away or restarted
// for valid.
bool contextStillWorks(SCARDCONTEXT context) {
    if (pcsc::isValidContext(context) != SCARD_S_SUCCESS) return false;
    DWORD length = 0;
    const int32_t listed = pcsc::listReaders(context, nullptr, &length);
    return listed == SCARD_S_SUCCESS || listed == pcsc::toResult(SCARD_E_NO_READERS_AVAILABLE);
}

}  // namespace

// A context still valid is kept: pcscd allows each client a limited number
// of contexts, and a page that called this again and again would otherwise
// use them all up for every program on the machine.
void card_ConnectReader(int64_t* result) {
    if (g_card.hContext != 0) {
        if (contextStillWorks(g_card.hContext)) {
            *result = kResultOk;
            return;
        }
        pcsc::releaseContext(g_card.hContext);  // whatever pcscd still keeps of it
    }
    *result = pcsc::establishContext(SCARD_SCOPE_USER, &g_card.hContext);
}

void card_DisConnectReader(int64_t* result) {
    *result = pcsc::releaseContext(g_card.hContext);
    wipePinData();
}

void card_ListReaders(int64_t* result) {
    char list[kListBufferSize] = {};
    DWORD length = kListBufferSize;
    const int32_t status = pcsc::listReaders(g_card.hContext, list, &length);
    if (status != SCARD_S_SUCCESS) {
        *result = status;
        return;
    }
    const int entries = storeReaderNames(list, std::min(length, kListBufferSize));
    g_card.iNoR = std::max(entries - 1, 0);
    *result = kResultOk;
}

void card_CheckCardInsert(int64_t* result) {
    queryReaderState(kCardInsertTimeoutMs, /*resetEventState=*/false);
    g_card.ReaderState.dwCurrentState = g_card.ReaderState.dwEventState;
    *result = (g_card.ReaderState.dwEventState & SCARD_STATE_PRESENT) ? kResultOk : kResultNoCardOrExchangeFailed;
}

void card_GetReaderStatus(int64_t* result) {
    unsigned char value[kAttributeBufferSize] = {};
    DWORD length = kAttributeLengthOffered;
    const int32_t status =
        pcsc::getAttrib(g_card.hCard, static_cast<DWORD>(static_cast<uint32_t>(g_card.dwAttrId)), value, &length);
    // After a failed query both fields keep what the last successful one left.
    if (status == SCARD_S_SUCCESS) {
        const DWORD kept = std::min(length, kAttributeLengthOffered);
        g_card.pcbAttrLen = static_cast<int32_t>(kept);
        // A value of more than 127 bytes is cut to the field's 255 characters.
        g_card.pbAttr = ByteToStr(static_cast<int32_t>(kept), value);
    }
    *result = status;
}

}  // namespace webatm
