// The real pcscd with the emulated card in its virtual reader, for a
// benchmark's lifetime: started and stopped with the test harness's own
// script (tests/e2e/harness/pcscd-harness.sh), so the benchmark meets the
// same pcscd, driver and card as the end-to-end tests. The script needs
// root; run the program inside scripts/isolated.sh so that its pcscd has a
// socket and ports of its own. WEBATM_BENCH_CARD_PROGRAM, when set, names
// the card program to start instead of the one built with the benchmark.
#pragma once

#include <string>

namespace webatm::bench {

class EmulatedCard {
public:
    // Starts pcscd and the cards; ok() tells whether they came up.
    EmulatedCard();
    // Stops what the start began.
    ~EmulatedCard();
    EmulatedCard(const EmulatedCard&) = delete;
    EmulatedCard& operator=(const EmulatedCard&) = delete;

    bool ok() const { return started_; }
    // The reader with the card in it.
    const char* reader() const;
    // The second reader, empty at the start; a second card of the same
    // profile goes into it here (true once pcscd sees it there).
    const char* spareReader() const;
    bool insertSecondCard() const;

private:
    bool started_ = false;
};

}  // namespace webatm::bench
