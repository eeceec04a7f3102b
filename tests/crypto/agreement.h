// One check for every comparison with an independent implementation: out
// of place, in place, and decrypted back, each from MakeKey's chain.
#pragma once

#include <gtest/gtest.h>

#include "crypto/Rijndael.h"
#include "tests/crypto/bytes.h"

namespace webatm::testing {

// Holds one cipher input, which ExpectAgreement runs through four passes against a result computed
// elsewhere. The key and chain are shared state of the rijndael namespace, set once by MakeKey, so
// ResetChain must come between passes. A failed ASSERT ends the check at the first pass that
// differs.
struct CipherCase {
    Bytes key;
    Bytes chain;
    Bytes plain;
    int32_t blockLength;
    int32_t mode;
};

inline void ExpectAgreement(const CipherCase& c, const Bytes& expected, int trial) {
    namespace rj = rijndael;
    rj::MakeKey(c.key.data(), c.chain.data(), static_cast<int32_t>(c.key.size()), c.blockLength);
    Bytes out(c.plain.size());
    rj::Encrypt(c.plain.data(), out.data(), c.plain.size(), c.mode);
    ASSERT_EQ(ToHex(out), ToHex(expected)) << "out of place, trial " << trial;

    rj::ResetChain();
    Bytes inPlace = c.plain;
    rj::Encrypt(inPlace.data(), inPlace.data(), inPlace.size(), c.mode);
    ASSERT_EQ(ToHex(inPlace), ToHex(expected)) << "in place, trial " << trial;

    rj::ResetChain();
    // Works on the ciphertext that the pass above left in this buffer.
    rj::Decrypt(inPlace.data(), inPlace.data(), inPlace.size(), c.mode);
    ASSERT_EQ(ToHex(inPlace), ToHex(c.plain)) << "decrypted in place, trial " << trial;

    rj::ResetChain();
    Bytes decrypted(c.plain.size());
    // Starts from the independent result, not from this cipher's own output.
    rj::Decrypt(expected.data(), decrypted.data(), expected.size(), c.mode);
    ASSERT_EQ(ToHex(decrypted), ToHex(c.plain)) << "decrypted, trial " << trial;
}

}  // namespace webatm::testing
