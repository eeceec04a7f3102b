// A look at the PC/SC service, its readers and the cards in them, for the
// self-check: its own context and connections (never the card state's), a
// shared connection for at most one SELECT of the financial application
// per card. It asks for no PIN, writes nothing to a card and leaves each
// card as it was.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace webatm {

enum class CardPresence { Absent, Answers, NoApplication, HeldElsewhere, Unreachable };

struct ReaderLook {
    std::string name;
    CardPresence card = CardPresence::Absent;
    std::string atr;          // hex; empty without a card
    int32_t status = 0;       // the PC/SC result behind Unreachable and HeldElsewhere
    uint16_t statusWord = 0;  // the card's answer to the SELECT, when it gave one
};

struct ReaderSurvey {
    int32_t serviceStatus = 0;  // establishing the context: 0 when pcscd answers
    int32_t listStatus = 0;     // listing the readers
    std::vector<ReaderLook> readers;
};

ReaderSurvey surveyReaders();

}  // namespace webatm
