// What the reader of the card connection offers on its own keypad, from its
// feature list (SCardControl with CM_IOCTL_GET_FEATURE_REQUEST), read once
// per card connection.
#pragma once

#include <winscard.h>

#include <cstdint>
#include <span>

namespace webatm {

// The control codes of the reader's PIN verify and PIN modify; 0 where the
// reader has none.
struct PinPadFeatures {
    DWORD verify = 0;
    DWORD modify = 0;
};

// The feature list: entries of a tag, a length and a value, the value of
// the two PIN features a 4-byte control code, most significant byte first.
// An entry of another length is passed over, a list cut short ends at the
// cut, a control code of 0 counts as none.
PinPadFeatures parseFeatureList(std::span<const uint8_t> list);

// The features of the reader that g_card.hCard is connected to. The first
// query of a connection asks the reader; later ones of the same connection
// (the same handle to the same reader) give what it said. A reader that
// cannot answer has no PIN pad; a failure that is no answer (a card just
// pulled, the service gone) is asked again at the next query.
const PinPadFeatures& pinPadFeatures();

}  // namespace webatm
