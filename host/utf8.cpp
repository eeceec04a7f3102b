#include "host/utf8.h"

#include <cstddef>

namespace webatm::native {
namespace {

bool isContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// The bounds of the second byte after each lead byte (RFC 3629, section 4);
// every later byte is any continuation byte.
struct Lead {
    std::size_t length;
    unsigned char secondLow;
    unsigned char secondHigh;
};

bool leadOf(unsigned char byte, Lead& lead) {
    if (byte >= 0xC2 && byte <= 0xDF) lead = {2, 0x80, 0xBF};
    else if (byte == 0xE0) lead = {3, 0xA0, 0xBF};                   // no overlong forms
    else if (byte == 0xED) lead = {3, 0x80, 0x9F};                   // no surrogates
    else if (byte >= 0xE1 && byte <= 0xEF) lead = {3, 0x80, 0xBF};
    else if (byte == 0xF0) lead = {4, 0x90, 0xBF};                   // no overlong forms
    else if (byte >= 0xF1 && byte <= 0xF3) lead = {4, 0x80, 0xBF};
    else if (byte == 0xF4) lead = {4, 0x80, 0x8F};                   // nothing above U+10FFFF
    else return false;
    return true;
}

}  // namespace

bool isValidUtf8(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        auto byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x80) {
            ++i;
            continue;
        }
        Lead lead{};
        if (!leadOf(byte, lead) || text.size() - i < lead.length) return false;
        auto second = static_cast<unsigned char>(text[i + 1]);
        if (second < lead.secondLow || second > lead.secondHigh) return false;
        for (std::size_t k = 2; k < lead.length; ++k) {
            if (!isContinuation(static_cast<unsigned char>(text[i + k]))) return false;
        }
        i += lead.length;
    }
    return true;
}

}  // namespace webatm::native
