// Rijndael's 24- and 32-byte blocks against libmcrypt's rijndael-192 and
// rijndael-256, for every key length, in ECB and CBC, both directions.
#include <gtest/gtest.h>
#include <mcrypt.h>

#include <tuple>

#include "crypto/Rijndael.h"
#include "tests/crypto/agreement.h"
#include "tests/crypto/bytes.h"

namespace webatm::testing {
namespace {

namespace rj = rijndael;

// Takes the data by value, encrypts that copy in place and returns it. An empty result means that
// the algorithm or mode could not be opened.
Bytes McryptEncrypt(int32_t blockLength, const char* mode, const Bytes& key, const Bytes& chain, Bytes data) {
    char algorithm[16];
    // The library names the algorithm by block size in bits: 24 bytes give "rijndael-192", which
    // fits the 16-character buffer with its terminator.
    std::snprintf(algorithm, sizeof algorithm, "rijndael-%d", blockLength * 8);
    MCRYPT module = mcrypt_module_open(algorithm, nullptr, const_cast<char*>(mode), nullptr);
    EXPECT_NE(module, static_cast<MCRYPT>(MCRYPT_FAILED)) << algorithm << " " << mode;
    // EXPECT_NE records the failure but does not leave the function, and an ASSERT cannot be used
    // where a value is returned, so the exit is explicit.
    if (module == static_cast<MCRYPT>(MCRYPT_FAILED)) return {};
    // mcrypt_generic_init takes writable pointers, so it gets copies of the caller's const key and
    // chain.
    Bytes iv = chain;
    Bytes keyCopy = key;
    EXPECT_EQ(mcrypt_generic_init(module, keyCopy.data(), static_cast<int>(keyCopy.size()), iv.data()), 0);
    mcrypt_generic(module, data.data(), static_cast<int>(data.size()));
    mcrypt_generic_deinit(module);
    mcrypt_module_close(module);
    return data;
}

class RijndaelWideBlocks : public ::testing::TestWithParam<std::tuple<int32_t, int32_t, int32_t>> {};

TEST_P(RijndaelWideBlocks, AgreeWithMcrypt) {
    const auto [blockLength, keyLength, mode] = GetParam();
    const char* mcryptMode = mode == rj::kCBC ? "cbc" : "ecb";
    // Weighting the three parameters differently gives each combination a repeatable seed, for
    // example 24160 plus the mode for block 24 and key 16.
    std::mt19937 random(static_cast<unsigned>(blockLength * 1000 + keyLength * 10 + mode));
    for (int trial = 0; trial < 20; ++trial) {
        CipherCase c{RandomBytes(random, static_cast<std::size_t>(keyLength)),
                     RandomBytes(random, static_cast<std::size_t>(blockLength)), {}, blockLength, mode};
        // From 1 to 6 whole blocks of the tested width.
        c.plain = RandomBytes(random, static_cast<std::size_t>(blockLength) * (1 + random() % 6));
        ExpectAgreement(c, McryptEncrypt(blockLength, mcryptMode, c.key, c.chain, c.plain), trial);
        if (HasFatalFailure()) return;
    }
}

TEST(RijndaelWideBlocks, CfbChainsThroughTheWideBlock) {
    const Bytes key = Counting(32);
    const Bytes chain = FromHex("FFEEDDCCBBAA99887766554433221100F0E1D2C3B4A5968778695A4B3C2D1E0F");
    const Bytes plain = Counting(64);
    rj::MakeKey(key.data(), chain.data(), 32, 32);
    Bytes encryptedChain(32);
    // Gives the first keystream block. It runs between MakeKey and Encrypt, so the expected values
    // hold only if EncryptBlock leaves the chain as it was.
    rj::EncryptBlock(chain.data(), encryptedChain.data());
    Bytes out(64);
    rj::Encrypt(plain.data(), out.data(), 64, rj::kCFB);
    Bytes first(out.begin(), out.begin() + 32);
    for (int i = 0; i < 32; ++i) EXPECT_EQ(out[i], encryptedChain[i] ^ plain[i]) << "byte " << i;
    // The second keystream block is the encryption of all 32 bytes of the first ciphertext block;
    // chaining through 16 bytes would fail here.
    Bytes second(32);
    rj::EncryptBlock(first.data(), second.data());
    for (int i = 0; i < 32; ++i) EXPECT_EQ(out[32 + i], second[i] ^ plain[32 + i]) << "byte " << 32 + i;
}

INSTANTIATE_TEST_SUITE_P(BlocksKeysModes, RijndaelWideBlocks,
                         ::testing::Combine(::testing::Values(24, 32), ::testing::Values(16, 24, 32),
                                            ::testing::Values(rj::kECB, rj::kCBC)));

}  // namespace
}  // namespace webatm::testing
