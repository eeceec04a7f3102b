// The fixed identity of the emulated card: its ATR and its application.
#include "cardsim/card.h"

namespace cardsim {

namespace {

Bytes buildAtr() {
    // TS 3B (direct convention); T0 88: TD1 follows, 8 historical bytes;
    // TD1 01: protocol T=1 and nothing after it. Offering a protocol other
    // than T=0 makes the check byte TCK mandatory.
    Bytes atr{0x3B, 0x88, 0x01};
    for (char c : std::string_view("WEBATMSC")) atr.push_back(static_cast<std::uint8_t>(c));
    std::uint8_t tck = 0;
    for (std::size_t i = 1; i < atr.size(); ++i) tck ^= atr[i];  // T0 to the last byte
    atr.push_back(tck);
    return atr;
}

}  // namespace

const Bytes& cardAtr() {
    static const Bytes atr = buildAtr();
    return atr;
}

const Bytes& applicationId() {
    static const Bytes aid{0xA0, 0x00, 0x00, 0x01, 0x72, 0x95, 0x00, 0x01};
    return aid;
}

}  // namespace cardsim
