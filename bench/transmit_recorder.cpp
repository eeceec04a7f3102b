// The program's SCardTransmit (see transmit_recorder.h). Outside a recording
// it only calls on: one flag test and one indirect call, the same for the
// plug-in's exchanges and the benchmark's own loop.
#include "bench/transmit_recorder.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <utility>

namespace webatm::bench {
namespace {

using TransmitFunction = LONG (*)(SCARDHANDLE, const SCARD_IO_REQUEST*, LPCBYTE, DWORD, SCARD_IO_REQUEST*,
                                  LPBYTE, LPDWORD);

TransmitFunction pcscLiteTransmit() {
    static const TransmitFunction next = [] {
        // The program itself need not link pcsc-lite; the plug-in does.
        void* library = dlopen("libpcsclite.so.1", RTLD_NOW);
        auto found = library ? reinterpret_cast<TransmitFunction>(dlsym(library, "SCardTransmit")) : nullptr;
        if (!found) {
            std::fprintf(stderr, "transmit recorder: pcsc-lite's SCardTransmit not found: %s\n", dlerror());
            std::abort();
        }
        return found;
    }();
    return next;
}

bool recording = false;
std::vector<RecordedExchange> recorded;

}  // namespace

void startRecording() {
    recorded.clear();
    recording = true;
}

std::vector<RecordedExchange> stopRecording() {
    recording = false;
    return std::move(recorded);
}

}  // namespace webatm::bench

// Exported, so that the plug-in library binds to it rather than to pcsc-lite.
extern "C" __attribute__((visibility("default"))) LONG SCardTransmit(
    SCARDHANDLE card, const SCARD_IO_REQUEST* sendPci, LPCBYTE command, DWORD commandLength,
    SCARD_IO_REQUEST* receivePci, LPBYTE response, LPDWORD responseLength) {
    using namespace webatm::bench;
    if (!recording) {
        return pcscLiteTransmit()(card, sendPci, command, commandLength, receivePci, response, responseLength);
    }
    RecordedExchange exchange;
    exchange.card = card;
    if (sendPci) exchange.sendPci = *sendPci;
    exchange.command.assign(command, command + commandLength);
    exchange.responseCapacity = responseLength ? *responseLength : 0;
    exchange.status = pcscLiteTransmit()(card, sendPci, command, commandLength, receivePci, response, responseLength);
    if (exchange.status == SCARD_S_SUCCESS && response && responseLength) {
        exchange.response.assign(response, response + *responseLength);
    }
    const LONG status = exchange.status;
    recorded.push_back(std::move(exchange));
    return status;
}
