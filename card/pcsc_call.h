// Every PC/SC call of the plug-in goes through these thin functions, so that
// a PC/SC status becomes a result code in exactly one place: its low 32 bits
// taken as a signed number (0 for success; every error code has its top bit
// set and so is negative).
#pragma once

#include <winscard.h>

#include <cstdint>

namespace webatm::pcsc {

constexpr int32_t toResult(LONG status) { return static_cast<int32_t>(static_cast<uint32_t>(status)); }

int32_t establishContext(DWORD scope, SCARDCONTEXT* context);
int32_t releaseContext(SCARDCONTEXT context);
int32_t isValidContext(SCARDCONTEXT context);
// buffer of *length characters; *length is the list's length afterwards.
int32_t listReaders(SCARDCONTEXT context, char* buffer, DWORD* length);
int32_t connect(SCARDCONTEXT context, const char* reader, DWORD shareMode, DWORD protocols, SCARDHANDLE* card,
                DWORD* activeProtocol);
int32_t reconnect(SCARDHANDLE card, DWORD shareMode, DWORD protocols, DWORD initialization, DWORD* activeProtocol);
int32_t disconnect(SCARDHANDLE card, DWORD disposition);
// Sends on the given protocol, no receive record; *responseLength in and out.
int32_t transmit(SCARDHANDLE card, DWORD protocol, const unsigned char* command, DWORD commandLength,
                 unsigned char* response, DWORD* responseLength);
int32_t getStatusChange(SCARDCONTEXT context, DWORD timeoutMs, SCARD_READERSTATE* states, DWORD count);
// Ends a getStatusChange of that context waiting on another thread.
int32_t cancel(SCARDCONTEXT context);
// A reader's own function (its feature list, its PIN pad); *returned is the
// length of the answer in out.
int32_t control(SCARDHANDLE card, DWORD code, const unsigned char* in, DWORD inLength, unsigned char* out,
                DWORD outLength, DWORD* returned);
int32_t getAttrib(SCARDHANDLE card, DWORD attrId, unsigned char* buffer, DWORD* length);

}  // namespace webatm::pcsc
