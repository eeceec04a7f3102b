// The plug-in's only calls into the PC/SC library.
#include "card/pcsc_call.h"

#include "card/exchange_trace.h"

namespace webatm::pcsc {

// Hands each request straight to the PC/SC library and converts the status it returns; handles,
// lengths and reader states come back through the caller's pointers. Nothing is retried or
// remembered here, so callers keep the context and card handle and release them themselves.
// transmit is the one function that does more: it also reports its exchange to the trace.
int32_t establishContext(DWORD scope, SCARDCONTEXT* context) {
    return toResult(SCardEstablishContext(scope, nullptr, nullptr, context));
}

int32_t releaseContext(SCARDCONTEXT context) { return toResult(SCardReleaseContext(context)); }

int32_t isValidContext(SCARDCONTEXT context) { return toResult(SCardIsValidContext(context)); }

int32_t listReaders(SCARDCONTEXT context, char* buffer, DWORD* length) {
    // The null group list asks for the readers of all groups. The names arrive one after another,
    // each ended by a NUL, with one more NUL after the last.
    return toResult(SCardListReaders(context, nullptr, buffer, length));
}

int32_t connect(SCARDCONTEXT context, const char* reader, DWORD shareMode, DWORD protocols, SCARDHANDLE* card,
                DWORD* activeProtocol) {
    return toResult(SCardConnect(context, reader, shareMode, protocols, card, activeProtocol));
}

int32_t reconnect(SCARDHANDLE card, DWORD shareMode, DWORD protocols, DWORD initialization, DWORD* activeProtocol) {
    return toResult(SCardReconnect(card, shareMode, protocols, initialization, activeProtocol));
}

int32_t disconnect(SCARDHANDLE card, DWORD disposition) { return toResult(SCardDisconnect(card, disposition)); }

int32_t transmit(SCARDHANDLE card, DWORD protocol, const unsigned char* command, DWORD commandLength,
                 unsigned char* response, DWORD* responseLength) {
    // protocol has to be the one that connect or reconnect reported as active, since the card is
    // already talking in it.
    const SCARD_IO_REQUEST sendPci{protocol, sizeof(SCARD_IO_REQUEST)};
    const int32_t status =
        toResult(SCardTransmit(card, &sendPci, command, commandLength, nullptr, response, responseLength));
    // After a failure *responseLength may still hold the buffer's capacity instead of an answer's
    // length, so the trace is given 0 bytes.
    traceExchange(command, commandLength, response, status == SCARD_S_SUCCESS ? *responseLength : 0, status);
    return status;
}

int32_t getStatusChange(SCARDCONTEXT context, DWORD timeoutMs, SCARD_READERSTATE* states, DWORD count) {
    return toResult(SCardGetStatusChange(context, timeoutMs, states, count));
}

int32_t cancel(SCARDCONTEXT context) { return toResult(SCardCancel(context)); }

int32_t control(SCARDHANDLE card, DWORD code, const unsigned char* in, DWORD inLength, unsigned char* out,
                DWORD outLength, DWORD* returned) {
    return toResult(SCardControl(card, code, in, inLength, out, outLength, returned));
}

int32_t getAttrib(SCARDHANDLE card, DWORD attrId, unsigned char* buffer, DWORD* length) {
    return toResult(SCardGetAttrib(card, attrId, buffer, length));
}

}  // namespace webatm::pcsc
