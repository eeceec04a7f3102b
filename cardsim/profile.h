// The data of one emulated card, as a profile file describes it (the file
// format is documented in cardsim/README.md).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "cardsim/bytes.h"

namespace cardsim {

struct Profile {
    bool hasApplication = true;      // false: SELECT of the application answers 6A 82
    Bytes issueNumber;               // file 1001 record 1, after its two leading bytes
    Bytes remark;                    // file 1001 record 2, after its two leading bytes
    std::vector<Bytes> accounts;     // file 1001 records 3.., at most 8
    std::vector<Bytes> designatedAccounts;  // file 1002 records 1.., at most 8
    Bytes pinBlock;                  // file 00C2 record 1, 8 bytes
    int pinTriesLeft = 3;            // VERIFY retry counter, 0 = blocked
    Bytes cardKey;                   // key of the TAC
    std::uint32_t transactionCounter = 0;  // last counter used in a TAC response
    std::vector<Bytes> log;          // file 1080, newest first, at most 10
};

// The PIN block of a PIN text: its characters as half-bytes, filled with F to
// 8 bytes. Nothing for an empty text, one longer than 16 characters, or one
// with a character other than 0-9.
std::optional<Bytes> pinBlockFromDigits(std::string_view pin);

// Parses a profile text. On failure gives nothing and, when error is given,
// a message naming the line.
std::optional<Profile> parseProfile(std::string_view text, std::string* error = nullptr);

// Reads and parses a profile file.
std::optional<Profile> loadProfile(const std::string& path, std::string* error = nullptr);

}  // namespace cardsim
