// The reader's feature list, read once per card connection (see
// pin_pad_features.h).
#include "card/pin_pad_features.h"

#include <reader.h>

#include <algorithm>
#include <string>

#include "card/card_state.h"
#include "card/pcsc_call.h"

namespace webatm {

namespace {

constexpr std::size_t kEntryHead = 2;  // tag and length
constexpr std::size_t kControlCodeLength = 4;
// A reader names a few dozen features at most; a longer answer is cut.
constexpr DWORD kFeatureListCapacity = 256;

DWORD bigEndian32(const uint8_t* bytes) {
    return static_cast<DWORD>(bytes[0]) << 24 | static_cast<DWORD>(bytes[1]) << 16 |
           static_cast<DWORD>(bytes[2]) << 8 | static_cast<DWORD>(bytes[3]);
}

// The connection whose features are known.
struct KnownFeatures {
    SCARDHANDLE card = 0;
    std::string reader;
    bool known = false;
    PinPadFeatures features;
};

KnownFeatures& known() {
    static KnownFeatures features;
    return features;
}

// Statuses that are the reader's answer: its list, or that it has none.
bool readerAnswered(int32_t status) {
    return status == SCARD_S_SUCCESS || status == pcsc::toResult(SCARD_E_UNSUPPORTED_FEATURE) ||
           status == pcsc::toResult(SCARD_E_INVALID_PARAMETER);
}

}  // namespace

PinPadFeatures parseFeatureList(std::span<const uint8_t> list) {
    PinPadFeatures features;
    std::size_t at = 0;
    while (list.size() - at >= kEntryHead) {
        const uint8_t tag = list[at];
        const std::size_t length = list[at + 1];
        at += kEntryHead;
        if (list.size() - at < length) break;
        if (length == kControlCodeLength) {
            const DWORD code = bigEndian32(list.data() + at);
            if (tag == FEATURE_VERIFY_PIN_DIRECT) features.verify = code;
            if (tag == FEATURE_MODIFY_PIN_DIRECT) features.modify = code;
        }
        at += length;
    }
    return features;
}

const PinPadFeatures& pinPadFeatures() {
    KnownFeatures& cache = known();
    const std::string reader(g_card.baReaderName.view());
    if (cache.known && cache.card == g_card.hCard && cache.reader == reader) return cache.features;

    unsigned char list[kFeatureListCapacity] = {};
    DWORD length = 0;
    const int32_t status =
        pcsc::control(g_card.hCard, CM_IOCTL_GET_FEATURE_REQUEST, nullptr, 0, list, sizeof list, &length);
    cache.features = status == SCARD_S_SUCCESS
                         ? parseFeatureList(std::span<const uint8_t>(list, std::min<DWORD>(length, sizeof list)))
                         : PinPadFeatures{};
    cache.card = g_card.hCard;
    cache.reader = reader;
    cache.known = readerAnswered(status);
    return cache.features;
}

}  // namespace webatm
