// The interbank financial chip card, emulated: it takes one command APDU at a
// time and gives back the response APDU a real card would give, response
// data first and the status word SW1 SW2 last.
//
// What the card answers (00 is the only class it accepts, 6E 00 otherwise):
//   SELECT by name   00 A4 04 00 08 A000000172950001 [00] -> FCI + 90 00
//   SELECT file      00 A4 02 00 02 <fid>                 -> 90 00
//                    files 1001, 1002, 1080, 00C2; others 6A 82
//   READ RECORD      00 B2 nn 04 00                       -> record + 90 00
//   VERIFY           00 20 00 10 08 <PIN block>           -> 90 00 / 63 Cx / 69 83
//   WRITE RECORD     00 D2 01 04 08 <PIN block>  on 00C2, after a VERIFY
//   TAC              00 E2 10 80 Lc <message> 00          -> 19 bytes + 90 00
//   random number    00 86 00 00 08                       -> 8 bytes + 90 00
// The file commands, VERIFY and TAC need the application selected (69 85).
// Status words of the rejections: see card.cpp and cardsim/README.md.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "cardsim/apdu.h"
#include "cardsim/bytes.h"
#include "cardsim/profile.h"

namespace cardsim {

// The card's answer-to-reset: direct convention, T=1 as the only protocol,
// historical bytes, TCK. 12 bytes.
const Bytes& cardAtr();

// The identifier of the financial application.
const Bytes& applicationId();

// The TAC over a transaction message: the first 8 bytes of
// HMAC-SHA256(cardKey, message).
Bytes computeTac(const Bytes& cardKey, std::span<const std::uint8_t> message);

class Card {
public:
    explicit Card(Profile profile);

    // Processes one command APDU; the response is never longer than 258 bytes.
    Bytes transmit(std::span<const std::uint8_t> command);

    // Power-on or reset: the session ends (no application or file selected,
    // the PIN no longer verified). PIN, retry counter, log and counter stay,
    // as they would in the card's memory.
    void reset();

    const Bytes& atr() const { return cardAtr(); }

    // The card's memory as it is now.
    const Profile& profile() const { return profile_; }

    // The data field of every TAC command the card accepted, oldest first.
    const std::vector<Bytes>& tacMessages() const { return tacMessages_; }

private:
    Bytes select(const CommandApdu& apdu);
    Bytes readRecord(const CommandApdu& apdu) const;
    Bytes verify(const CommandApdu& apdu);
    Bytes writeRecord(const CommandApdu& apdu);
    Bytes transaction(const CommandApdu& apdu);
    static Bytes randomNumber(const CommandApdu& apdu);

    Profile profile_;
    std::vector<Bytes> tacMessages_;
    bool applicationSelected_ = false;
    std::uint16_t currentFile_ = 0;  // 0: no file selected
    bool pinVerified_ = false;
};

}  // namespace cardsim
