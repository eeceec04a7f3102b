// Every SCardTransmit of the process, the plug-in's included, passes through
// this program's own SCardTransmit, which hands it on to pcsc-lite's and,
// while a recording runs, keeps each command with the handle, protocol and
// response buffer it was sent with. The plug-in library resolves
// SCardTransmit in the program first, so the benchmark learns exactly the
// APDUs an operation sends and can send them again in a plain loop.
#pragma once

#include <winscard.h>

#include <cstdint>
#include <vector>

namespace webatm::bench {

struct RecordedExchange {
    SCARDHANDLE card = 0;
    SCARD_IO_REQUEST sendPci{};
    std::vector<unsigned char> command;
    DWORD responseCapacity = 0;      // the receive length the caller offered
    std::vector<unsigned char> response;
    LONG status = SCARD_S_SUCCESS;
};

// Starts keeping every exchange (an earlier recording is dropped).
void startRecording();
// Stops and gives back what was kept, in order.
std::vector<RecordedExchange> stopRecording();

}  // namespace webatm::bench
