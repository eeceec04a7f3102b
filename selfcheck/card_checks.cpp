// The card service, its readers and the cards in them.
#include <cstdio>

#include "card/reader_survey.h"
#include "selfcheck/checks.h"

namespace webatm::selfcheck {
namespace {

// The literal is above the int32_t maximum, so the cast keeps its bits as a negative number, here
// -2146435043, to match the survey's signed status codes.
constexpr int32_t kNoService = static_cast<int32_t>(0x8010001D);
constexpr int32_t kNoReaders = static_cast<int32_t>(0x8010002E);

// The cast to unsigned suits %X and shows a negative status as its bits, so -2146435043 reads
// 0x8010001D. Ten characters and the NUL fit the buffer.
std::string codeText(int32_t status) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(status));
    return text;
}

Finding findingOf(const ReaderLook& look) {
    switch (look.card) {
        case CardPresence::Absent: return Finding::ReaderEmpty;
        case CardPresence::Answers: return Finding::CardAnswers;
        case CardPresence::NoApplication: return Finding::CardNoApplication;
        case CardPresence::HeldElsewhere: return Finding::CardHeldElsewhere;
        case CardPresence::Unreachable: return Finding::CardUnreachable;
    }
    return Finding::CardUnreachable;
}

std::string detailOf(const ReaderLook& look) {
    switch (look.card) {
        case CardPresence::Absent: return "";
        case CardPresence::Answers: return look.atr;
        case CardPresence::NoApplication: {
            // Four hex digits and the NUL: a status word of 0x6A82 makes the detail end in ",
            // SELECT 6A82".
            char sw[8];
            std::snprintf(sw, sizeof sw, "%04X", look.statusWord);
            return look.atr + ", SELECT " + sw;
        }
        case CardPresence::HeldElsewhere:
        case CardPresence::Unreachable: return codeText(look.status);
    }
    return "";
}

}  // namespace

// Goes from service to readers to cards and stops at the first level that fails, because later
// findings would just repeat the same cause.
void checkCards(const CheckSettings&, Report& report) {
    const ReaderSurvey survey = surveyReaders();
    if (survey.serviceStatus != 0) {
        const Finding finding = survey.serviceStatus == kNoService ? Finding::ServiceMissing : Finding::ServiceError;
        report.lines.push_back({finding, "", codeText(survey.serviceStatus)});
        return;
    }
    report.lines.push_back({Finding::ServiceAnswers, "", ""});
    if (survey.listStatus != 0 || survey.readers.empty()) {
        // A successful listing with no readers counts as ReadersNone too, and the next line then
        // shows kNoReaders, so the customer does not see a code of zero.
        const Finding finding = survey.listStatus == kNoReaders || survey.listStatus == 0 ? Finding::ReadersNone
                                                                                         : Finding::ReadersError;
        report.lines.push_back({finding, "", codeText(survey.listStatus != 0 ? survey.listStatus : kNoReaders)});
        return;
    }
    report.lines.push_back({Finding::ReadersListed, "", std::to_string(survey.readers.size())});
    bool anyCard = false;
    for (const ReaderLook& look : survey.readers) {
        report.lines.push_back({findingOf(look), look.name, detailOf(look)});
        // Any card counts, even one that cannot be read: its own line already reports the failure,
        // and NoCardAnywhere would contradict it.
        anyCard = anyCard || look.card != CardPresence::Absent;
    }
    // An empty reader beside the card is fine; only no card at all is not.
    if (!anyCard) report.lines.push_back({Finding::NoCardAnywhere, "", ""});
}

}  // namespace webatm::selfcheck
