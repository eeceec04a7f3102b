// The virtual readers of the real-pcscd test harness, for end-to-end tests:
// their names, and pulling, inserting and swapping the card in them with
// webatm-cardsim's control socket, each step waiting until pcscd has seen it.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include <winscard.h>

namespace webatm::e2e {

struct VirtualReader {
    std::string name;           // the PC/SC reader name
    std::string controlSocket;  // the control socket of the card program behind it
};

// "Virtual PCD 00 00": the default card is in it when the fixture starts.
const VirtualReader& cardReader();

// "Virtual PCD 00 01": empty when the fixture starts.
const VirtualReader& spareReader();

// The path of a shipped profile, e.g. profilePath("other.card").
std::string profilePath(std::string_view fileName);

enum class CardPresence { kPresent, kEmpty, kUnknown };

// Whether pcscd shows a card in the reader now; kUnknown when it does not
// answer or does not know the reader.
CardPresence cardPresence(SCARDCONTEXT context, const std::string& readerName);

// Waits until pcscd shows the reader with a card (present) or empty.
bool waitForCard(const std::string& readerName, bool present,
                 std::chrono::milliseconds timeout = std::chrono::seconds(10));

// Takes the card out and waits until pcscd has seen the reader empty.
bool pullCard(const VirtualReader& reader, std::string* error = nullptr);

// Puts the same card back (it keeps its PIN, retry counter and log), or
// another card, and waits until pcscd has seen it.
bool insertCard(const VirtualReader& reader, std::string* error = nullptr);
bool insertCard(const VirtualReader& reader, const std::string& profile, std::string* error = nullptr);

// A fresh card of the profile in the reader, whatever was there before:
// the way for a test to start from a known card.
bool putFreshCard(const VirtualReader& reader, const std::string& profile,
                  std::string* error = nullptr);

}  // namespace webatm::e2e
