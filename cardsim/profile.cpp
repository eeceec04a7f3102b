/*
 * Turns the text that describes one card into a Profile and refuses the whole text at the first
 * line it cannot use. loadProfile reads the file and hands its content to parseProfile, which cuts
 * it into lines and gives each key and value to applyEntry. That function picks a checker by key,
 * and a checker answers a bad value with an empty optional. After the last line, parseProfile
 * checks that a card with an application has both a PIN and a key.
 */
#include "cardsim/profile.h"

#include <charconv>
#include <fstream>
#include <sstream>

namespace cardsim {

namespace {

constexpr std::size_t kMaxAccounts = 8;
constexpr std::size_t kMaxLogRecords = 10;
// Counts bytes after hex decoding, not characters in the file.
constexpr std::size_t kMaxRecordLength = 250;

// The result is a view into text and owns nothing. Since \r counts as blank, lines ending in CRLF
// give the same keys and values as lines ending in LF.
std::string_view trim(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r");
    // For an all-blank text, substr at npos would throw.
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

std::optional<bool> parseFlag(std::string_view value) {
    if (value == "yes" || value == "true" || value == "1") return true;
    if (value == "no" || value == "false" || value == "0") return false;
    return std::nullopt;
}

// from_chars accepts a minus sign, hence the test for negative numbers. It also stops without an
// error at the first character that is no digit, so end must be the end of the text: "3x" stops at
// the x and is refused.
std::optional<long> parseNumber(std::string_view value, long max) {
    long number = 0;
    const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), number);
    if (ec != std::errc() || end != value.data() + value.size() || number < 0 || number > max) {
        return std::nullopt;
    }
    return number;
}

// A text field of at most maxLength characters.
std::optional<Bytes> parseText(std::string_view value, std::size_t maxLength) {
    if (value.size() > maxLength) return std::nullopt;
    return fromText(value);
}

std::optional<Bytes> parseHex(std::string_view value, std::size_t maxLength) {
    std::optional<Bytes> bytes = fromHex(value);
    if (!bytes || bytes->size() > maxLength) return std::nullopt;
    return bytes;
}

// Applies one "key = value" line; false with a reason when it cannot.
bool applyEntry(Profile& profile, std::string_view key, std::string_view value, std::string& why) {
    // A bad item leaves why as the caller set it; only a full list gives its own reason.
    auto append = [&](std::vector<Bytes>& list, std::optional<Bytes> item, std::size_t max) {
        if (!item) return false;
        if (list.size() >= max) {
            why = "more than " + std::to_string(max) + " entries";
            return false;
        }
        list.push_back(std::move(*item));
        return true;
    };
    // Overwrites, so of two lines for the same field the later one wins, also when one is
    // issue_number and the other issue_number_hex. A bad item leaves the field as it was.
    auto store = [](Bytes& field, std::optional<Bytes> item) {
        if (!item) return false;
        field = std::move(*item);
        return true;
    };

    if (key == "application") {
        const auto flag = parseFlag(value);
        if (flag) profile.hasApplication = *flag;
        return flag.has_value();
    }
    if (key == "issue_number") return store(profile.issueNumber, parseText(value, 8));
    if (key == "issue_number_hex") return store(profile.issueNumber, parseHex(value, kMaxRecordLength));
    if (key == "remark") return store(profile.remark, parseHex(value, kMaxRecordLength));
    if (key == "account") return append(profile.accounts, parseText(value, 16), kMaxAccounts);
    if (key == "account_hex") {
        return append(profile.accounts, parseHex(value, kMaxRecordLength), kMaxAccounts);
    }
    if (key == "designated_account") {
        return append(profile.designatedAccounts, parseText(value, 24), kMaxAccounts);
    }
    if (key == "pin") return store(profile.pinBlock, pinBlockFromDigits(value));
    if (key == "pin_tries") {
        const auto tries = parseNumber(value, 3);
        if (tries) profile.pinTriesLeft = static_cast<int>(*tries);
        return tries.has_value();
    }
    if (key == "card_key") {
        std::optional<Bytes> keyBytes = parseHex(value, 64);
        // Evaluated left to right: the key is moved only once it is known to hold at least one
        // byte.
        return keyBytes && !keyBytes->empty() && store(profile.cardKey, std::move(keyBytes));
    }
    if (key == "counter") {
        const auto counter = parseNumber(value, 99999999);
        if (counter) profile.transactionCounter = static_cast<std::uint32_t>(*counter);
        return counter.has_value();
    }
    if (key == "log") return append(profile.log, parseHex(value, kMaxRecordLength), kMaxLogRecords);
    why = "unknown key";
    return false;
}

}  // namespace

std::optional<Bytes> pinBlockFromDigits(std::string_view pin) {
    // 16 digits fill the 8 bytes exactly; a 17th would index past the block.
    if (pin.empty() || pin.size() > 16) return std::nullopt;
    Bytes block(8, 0xFF);
    for (std::size_t i = 0; i < pin.size(); ++i) {
        if (pin[i] < '0' || pin[i] > '9') return std::nullopt;
        const auto digit = static_cast<std::uint8_t>(pin[i] - '0');
        std::uint8_t& byte = block[i / 2];
        // The first digit of a pair sets the low half to F and the second replaces it. "123" makes
        // the first byte 1F, then 12, and the second byte 3F, so the block is 12 3F and six times
        // FF.
        byte = i % 2 == 0 ? static_cast<std::uint8_t>(digit << 4 | 0x0F)
                          : static_cast<std::uint8_t>((byte & 0xF0) | digit);
    }
    return block;
}

std::optional<Profile> parseProfile(std::string_view text, std::string* error) {
    Profile profile;
    bool hasPin = false;
    bool hasKey = false;
    int lineNumber = 0;
    auto fail = [&](const std::string& message) -> std::optional<Profile> {
        if (error) *error = message;
        return std::nullopt;
    };
    while (!text.empty()) {
        const auto newline = text.find('\n');
        const std::string_view line = trim(text.substr(0, newline));
        // A last line without a newline is still parsed; text then becomes empty and ends the
        // loop.
        text = newline == std::string_view::npos ? std::string_view{} : text.substr(newline + 1);
        // Counted before blank and comment lines are skipped, so the number in a message matches
        // the file.
        ++lineNumber;
        if (line.empty() || line.front() == '#') continue;
        const auto equals = line.find('=');
        if (equals == std::string_view::npos) {
            return fail("line " + std::to_string(lineNumber) + ": expected key = value");
        }
        const std::string_view key = trim(line.substr(0, equals));
        const std::string_view value = trim(line.substr(equals + 1));
        std::string why = "invalid value";
        if (!applyEntry(profile, key, value, why)) {
            return fail("line " + std::to_string(lineNumber) + ": " + std::string(key) + ": " + why);
        }
        hasPin = hasPin || key == "pin";
        hasKey = hasKey || key == "card_key";
    }
    // Tested after the loop so that the order of the keys does not matter. An empty text fails
    // here, because hasApplication starts as true.
    if (profile.hasApplication && !hasPin) return fail("missing pin");
    if (profile.hasApplication && !hasKey) return fail("missing card_key");
    return profile;
}

std::optional<Profile> loadProfile(const std::string& path, std::string* error) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        if (error) *error = "cannot open " + path;
        return std::nullopt;
    }
    std::ostringstream content;
    content << file.rdbuf();
    std::string parseError;
    // parseProfile only views the text; the temporary string lives until the call has returned.
    std::optional<Profile> profile = parseProfile(content.str(), &parseError);
    if (!profile && error) *error = path + ": " + parseError;
    return profile;
}

}  // namespace cardsim
