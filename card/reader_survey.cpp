/*
 * Sorts each listed reader by how far a look at it gets: a status query, then a shared connection,
 * then the SELECT. One PC/SC context serves the whole pass and is released at its end. The first
 * step that fails settles that reader's entry and leaves its status there, so the readers after it
 * are still looked at. When the context or the listing fails, the survey comes back with no
 * readers and the status that tells why.
 */
#include "card/reader_survey.h"

#include <algorithm>
#include <array>

#include "card/hex.h"
#include "card/pcsc_call.h"

namespace webatm {
namespace {

constexpr DWORD kListBufferSize = 2048;
constexpr DWORD kStatusTimeoutMs = 0;
// SELECT of the financial application by its name, as ConnectCard sends it.
constexpr std::array<unsigned char, 14> kSelectApplication = {0x00, 0xA4, 0x04, 0x00, 0x08, 0xA0, 0x00,
                                                              0x00, 0x01, 0x72, 0x95, 0x00, 0x01, 0x00};
constexpr uint16_t kSwSuccess = 0x9000;

// The list holds names back to back, each ended by a NUL, with one more NUL after the last:
// "A\0B\0\0" gives A and B, and the empty name at the final NUL is skipped.
std::vector<std::string> readerNames(const char* list, DWORD length) {
    std::vector<std::string> names;
    std::string name;
    for (DWORD i = 0; i < length; ++i) {
        if (list[i] != '\0') {
            name += list[i];
        } else if (!name.empty()) {
            names.push_back(name);
            name.clear();
        }
    }
    return names;
}

// The card's answer to the SELECT on a shared connection; the card is left
// as it was (no reset, no power-off).
void selectApplication(SCARDHANDLE card, DWORD protocol, ReaderLook& look) {
    std::array<unsigned char, 272> response{};
    DWORD received = response.size();
    const int32_t status = pcsc::transmit(card, protocol, kSelectApplication.data(),
                                          kSelectApplication.size(), response.data(), &received);
    // An answer under two bytes has no status word to read, so it counts as not transacted even
    // when the call succeeded.
    if (status != SCARD_S_SUCCESS || received < 2) {
        look.card = CardPresence::Unreachable;
        look.status = status != SCARD_S_SUCCESS ? status : pcsc::toResult(SCARD_E_NOT_TRANSACTED);
        return;
    }
    look.statusWord = static_cast<uint16_t>(response[received - 2] << 8 | response[received - 1]);
    // An answer with its FCI is the application; a bare status word none.
    const bool answers = (look.statusWord == kSwSuccess || (look.statusWord >> 8) == 0x61) && received > 2;
    look.card = answers ? CardPresence::Answers : CardPresence::NoApplication;
}

ReaderLook lookAt(SCARDCONTEXT context, const std::string& name) {
    ReaderLook look;
    look.name = name;
    SCARD_READERSTATE state{};
    state.szReader = name.c_str();
    state.dwCurrentState = SCARD_STATE_UNAWARE;
    const int32_t queried = pcsc::getStatusChange(context, kStatusTimeoutMs, &state, 1);
    // A timeout is no failure here: the look goes on with the event state, and without the present
    // bit the reader stays Absent.
    if (queried != SCARD_S_SUCCESS && queried != pcsc::toResult(SCARD_E_TIMEOUT)) {
        look.card = CardPresence::Unreachable;
        look.status = queried;
        return look;
    }
    if (!(state.dwEventState & SCARD_STATE_PRESENT)) return look;
    look.atr = ByteToStr(static_cast<int32_t>(std::min<DWORD>(state.cbAtr, MAX_ATR_SIZE)), state.rgbAtr);
    SCARDHANDLE card = 0;
    DWORD protocol = 0;
    const int32_t connected = pcsc::connect(context, name.c_str(), SCARD_SHARE_SHARED,
                                            SCARD_PROTOCOL_T0 | SCARD_PROTOCOL_T1, &card, &protocol);
    if (connected != SCARD_S_SUCCESS) {
        // A sharing violation means another program has the card to itself, so a card is there but
        // cannot be asked.
        look.card = connected == pcsc::toResult(SCARD_E_SHARING_VIOLATION) ? CardPresence::HeldElsewhere
                                                                           : CardPresence::Unreachable;
        look.status = connected;
        return look;
    }
    selectApplication(card, protocol, look);
    pcsc::disconnect(card, SCARD_LEAVE_CARD);
    return look;
}

}  // namespace

ReaderSurvey surveyReaders() {
    ReaderSurvey survey;
    SCARDCONTEXT context = 0;
    survey.serviceStatus = pcsc::establishContext(SCARD_SCOPE_USER, &context);
    if (survey.serviceStatus != SCARD_S_SUCCESS) return survey;
    std::array<char, kListBufferSize> list{};
    DWORD length = kListBufferSize;
    survey.listStatus = pcsc::listReaders(context, list.data(), &length);
    if (survey.listStatus == SCARD_S_SUCCESS) {
        // The call sets length to the size of the list; the cap keeps the split inside the buffer.
        for (const std::string& name : readerNames(list.data(), std::min(length, kListBufferSize))) {
            survey.readers.push_back(lookAt(context, name));
        }
    }
    pcsc::releaseContext(context);
    return survey;
}

}  // namespace webatm
