// What the emulated PIN-pad reader does with a PIN verify or PIN modify
// structure (reader.h): it asks the person for the PIN on its keys, puts the
// digits into the command the structure carries, as the structure's format
// says, and sends it to the card. Kept apart from the reader driver's entry
// points, so that tests drive it in-process.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace pinpad {

using Bytes = std::vector<std::uint8_t>;

// How one entry on the keys ended.
enum class EntryEnd { Ok, Cancel, Timeout };
struct Entry {
    std::string digits;
    EntryEnd end = EntryEnd::Timeout;
};

// The reader's control codes, which its feature list names.
std::uint32_t verifyControlCode();
std::uint32_t modifyControlCode();
// The answer to CM_IOCTL_GET_FEATURE_REQUEST: FEATURE_VERIFY_PIN_DIRECT and
// FEATURE_MODIFY_PIN_DIRECT with the codes above.
Bytes featureList();

// Which entry the pad prompts for.
enum class Prompt { CurrentPin, NewPin, ConfirmNewPin };
// Waits for the person to end an entry (OK, cancel) or for the time limit.
using AwaitEntry = std::function<Entry(Prompt prompt, std::chrono::seconds limit)>;
// Sends a command APDU to the card; nullopt when the card cannot be reached.
using Transmit = std::function<std::optional<Bytes>(const Bytes& command)>;

// The pad's answers of its own instead of the card's (PC/SC part 10).
inline const Bytes kAnswerTimedOut{0x64, 0x00};
inline const Bytes kAnswerCancelled{0x64, 0x01};
inline const Bytes kAnswerEntriesDiffer{0x64, 0x02};
inline const Bytes kAnswerLengthRefused{0x64, 0x03};
inline const Bytes kAnswerStructureRefused{0x6B, 0x80};

// The time limit when a structure's bTimerOut is 0.
inline constexpr std::chrono::seconds kDefaultTimeout{30};

// The reader's answer to a PIN verify or PIN modify structure: the card's
// response APDU, or one of the pad's own answers above; 6B 80, with the
// reason in *error, for a structure the pad cannot carry out (too short,
// lengths that do not add up, a PIN block outside the command, a format the
// pad does not know). nullopt when the card could not be reached.
std::optional<Bytes> verifyPin(std::span<const std::uint8_t> structure, const AwaitEntry& await,
                               const Transmit& transmit, std::string* error);
std::optional<Bytes> modifyPin(std::span<const std::uint8_t> structure, const AwaitEntry& await,
                               const Transmit& transmit, std::string* error);

}  // namespace pinpad
