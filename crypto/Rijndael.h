// The Rijndael block cipher with the ECB, CBC and CFB chaining modes.
//
// With a 16-byte block it is AES (FIPS-197); 24- and 32-byte blocks follow
// Rijndael's own definition. Keys and blocks are 16, 24 or 32 bytes.
//
// The cipher is a set of plain functions over one process-wide state: one
// key schedule and one chaining value are in force at a time, and each
// MakeKey replaces them for every later call. Not reentrant, not
// thread-safe, and not constant-time (table look-ups depend on key and
// data): it seals results with a shared key, it is not meant to resist an
// attacker who measures the same machine.
//
// Nothing is checked and nothing is reported: the caller passes key and
// block lengths of 16, 24 or 32, calls MakeKey before anything else, and
// gives Encrypt a whole number of blocks (bytes after the last whole block
// are neither read nor written).
#pragma once

#include <cstdint>

namespace webatm::rijndael {

// Values of Encrypt's and Decrypt's mode: any value other than kCBC and
// kCFB means ECB.
inline constexpr int32_t kECB = 0;
inline constexpr int32_t kCBC = 1;
inline constexpr int32_t kCFB = 2;

inline constexpr int32_t kMaxBlockSize = 32;

// Installs the key (keyLength bytes) and the chaining value (blockLength
// bytes of chain) and computes both key schedules once.
void MakeKey(const unsigned char* key, const unsigned char* chain, int32_t keyLength,
             int32_t blockLength);

// Encrypts one block of GetBlockSize() bytes. in and out may be the same
// area: the whole block is read before anything is written.
void EncryptBlock(const unsigned char* in, unsigned char* out);

// The 16-byte block path of EncryptBlock (AES); same contract.
void DefEncryptBlock(const unsigned char* in, unsigned char* out);

// Encrypts the whole blocks of length bytes of in into out, in order. CBC
// and CFB advance the chaining value, which carries over to the next call;
// ECB neither uses nor changes it. in and out may be the same area.
void Encrypt(const unsigned char* in, unsigned char* out, uint64_t length, int32_t mode);

// The inverse direction (equivalent inverse cipher). The system itself
// only encrypts.
void DecryptBlock(const unsigned char* in, unsigned char* out);
void DefDecryptBlock(const unsigned char* in, unsigned char* out);
void Decrypt(const unsigned char* in, unsigned char* out, uint64_t length, int32_t mode);

int32_t GetKeyLength();
int32_t GetBlockSize();
int32_t GetRounds();
// Puts the chaining value given to the last MakeKey back in force.
void ResetChain();

}  // namespace webatm::rijndael
