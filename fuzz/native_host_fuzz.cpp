// Native messaging input: any bytes on the host's standard input, through
// the message reader and the dispatcher, over the PC/SC test double with an
// emulated card in its reader and the headless person. Each input is one
// host's whole life (its own card state, as each host process has).
//
// The first byte says how the bytes arrive: bits 0-5 the size of the
// pieces (0: all at once), bit 6 a stall after every piece (a half message
// is then dropped), bit 7 that events after a call in the same piece came
// while it ran (answered "busy"). The rest is the stream itself, so a seed
// is a byte 0 and messages as a browser writes them. Every answer must be
// one JSON object with its type, id and ok, and repeat a request's id.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "card/card_state.h"
#include "fuzz/default_card.h"
#include "host/dispatcher.h"
#include "host/error_codes.h"
#include "tests/pcsc_double/cardsim_card.h"
#include "tests/pcsc_double/pcsc_double.h"

namespace {

using nlohmann::json;

constexpr const char* kReader = "Fuzz Reader 0";

[[noreturn]] void fail(const char* what, const std::string& answer) {
    std::fprintf(stderr, "%s: %s\n", what, answer.c_str());
    std::abort();
}

const std::set<std::string>& errorCodes() {
    static const std::set<std::string> codes = [] {
        std::set<std::string> names;
        for (const auto& entry : webatm::native::errorCodeNames()) names.emplace(entry.name);
        return names;
    }();
    return codes;
}

// The id a request carries, when its body is a JSON object with an integer id.
std::optional<int64_t> requestId(const webatm::native::FrameEvent& event) {
    if (event.kind != webatm::native::FrameEvent::Kind::Message) return std::nullopt;
    json message = json::parse(event.body, nullptr, false);
    if (!message.is_object() || !message.contains("id") || !message["id"].is_number_integer()) return std::nullopt;
    return message["id"].get<int64_t>();
}

void checkAnswer(const webatm::native::FrameEvent& event, const std::string& answer) {
    json parsed = json::parse(answer, nullptr, false);
    if (!parsed.is_object() || !parsed.contains("type") || !parsed.contains("ok") || !parsed.contains("id")) {
        fail("an answer without type, id and ok", answer);
    }
    if (parsed["ok"] == false && !errorCodes().contains(parsed["error"].value("code", ""))) {
        fail("an error answer with a code of no table", answer);
    }
    std::optional<int64_t> id = requestId(event);
    if (parsed["ok"] == true && (!id || parsed["id"] != *id)) fail("an answer without its request's id", answer);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    setenv("WEBATM_TOOLKIT", "headless", 1);
    // A "trace" request writes its wish, and a traced session its trace,
    // into a folder of the run's own, never the user's.
    static char stateFolder[] = "/tmp/webatm-fuzz-state-XXXXXX";
    if (mkdtemp(stateFolder)) {
        setenv("XDG_STATE_HOME", stateFolder, 1);
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(stateFolder, ignored);
        });
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const std::size_t pieceSize = (data[0] & 0x3F) == 0 ? size : data[0] & 0x3F;
    const bool stallAfterPieces = (data[0] & 0x40) != 0;
    const bool busyAfterCalls = (data[0] & 0x80) != 0;

    pcscdouble::reset();
    pcscdouble::addReader(kReader);
    pcscdouble::insertCard(kReader, pcscdouble::fromCardsim(webatm::fuzz::freshDefaultCard()));
    webatm::resetCardState();

    webatm::native::HostLog log;
    webatm::native::Dispatcher dispatcher(log);
    webatm::native::FrameDecoder decoder;
    for (std::size_t at = 1; at < size; at += pieceSize) {
        std::vector<webatm::native::FrameEvent> events;
        std::size_t length = std::min(pieceSize, size - at);
        decoder.feed(std::span<const char>(reinterpret_cast<const char*>(data + at), length), events);
        if (stallAfterPieces || at + length >= size) decoder.abandonMessage(events);
        bool callRan = false;
        for (const webatm::native::FrameEvent& event : events) {
            webatm::native::Answer reply = busyAfterCalls && callRan
                                               ? dispatcher.answerWhileBusy(event)
                                               : dispatcher.answer(event, [&] { callRan = true; });
            checkAnswer(event, reply.message);
        }
    }
    return 0;
}
