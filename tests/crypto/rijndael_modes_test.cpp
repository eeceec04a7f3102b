// The chaining modes with 16-byte blocks: how each mode uses and advances
// the chaining value, which bytes Encrypt touches, and agreement with
// OpenSSL for random keys and data in both directions.
#include <gtest/gtest.h>

#include <tuple>

#include "crypto/Rijndael.h"
#include "tests/crypto/agreement.h"
#include "tests/crypto/bytes.h"
#include "tests/crypto/openssl_aes.h"

namespace webatm::testing {
namespace {

namespace rj = rijndael;

// Key and chaining value live inside the rijndael namespace, not in the fixture, so one Encrypt
// call affects the next. SetUp gives both afresh before each test. Expected values are built by
// hand from OpenSSL's single-block ECB and Xor, which keeps the chaining rule itself visible in
// the tests.
class RijndaelModes : public ::testing::Test {
protected:
    void SetUp() override { rj::MakeKey(key_.data(), chain_.data(), 16, 16); }

    // E(block) under key_, computed by OpenSSL.
    Bytes E(const Bytes& block) const { return OpenSslAes(key_, {}, block, OpenSslMode::kEcb); }

    // Starts from wherever the previous call left the chain. The output has the input's size, and
    // the callers pass whole blocks.
    Bytes Run(const Bytes& in, int32_t mode) {
        Bytes out(in.size());
        rj::Encrypt(in.data(), out.data(), in.size(), mode);
        return out;
    }

    const Bytes key_ = FromHex("2B7E151628AED2A6ABF7158809CF4F3C");
    const Bytes chain_ = FromHex("000102030405060708090A0B0C0D0E0F");
    const Bytes p1_ = FromHex("6BC1BEE22E409F96E93D7E117393172A");
    const Bytes p2_ = FromHex("AE2D8A571E03AC9C9EB76FAC45AF8E51");
    const Bytes p3_ = FromHex("30C81C46A35CE411E5FBC1191A0A52EF");
};

Bytes Join(const Bytes& a, const Bytes& b) {
    Bytes joined = a;
    joined.insert(joined.end(), b.begin(), b.end());
    return joined;
}

// Block number `which`, counted from 0: 1 gives bytes 16 to 31. The input must hold at least 16 *
// (which + 1) bytes.
Bytes Half(const Bytes& bytes, int which) {
    return Bytes(bytes.begin() + 16 * which, bytes.begin() + 16 * (which + 1));
}

TEST_F(RijndaelModes, EcbEncryptsEachBlockAloneAndLeavesTheChain) {
    // The same block twice: equal outputs show that neither block's result depends on its
    // neighbour.
    const Bytes out = Run(Join(p1_, p1_), rj::kECB);
    EXPECT_EQ(Half(out, 0), Half(out, 1));
    EXPECT_EQ(Half(out, 0), E(p1_));
    // The chain is still the one given to MakeKey.
    EXPECT_EQ(Run(p2_, rj::kCBC), E(Xor(p2_, chain_)));
}

TEST_F(RijndaelModes, CbcChainsEachBlockToThePreviousOutputAcrossCalls) {
    const Bytes out = Run(Join(p1_, p2_), rj::kCBC);
    const Bytes c1 = E(Xor(p1_, chain_));
    EXPECT_EQ(Half(out, 0), c1);
    EXPECT_EQ(Half(out, 1), E(Xor(p2_, c1)));
    // This is a separate Encrypt call, yet its expected value uses the last ciphertext block of
    // the call before it.
    EXPECT_EQ(Run(p3_, rj::kCBC), E(Xor(p3_, Half(out, 1))));
}

TEST_F(RijndaelModes, CfbXorsTheEncryptedChainAndChainsToTheOutput) {
    const Bytes out = Run(p1_, rj::kCFB);
    EXPECT_EQ(out, Xor(E(chain_), p1_));
    // The keystream here is the encryption of the first call's output, so the ciphertext, not the
    // plaintext, must have become the chain.
    EXPECT_EQ(Run(p2_, rj::kCFB), Xor(E(out), p2_));
}

TEST_F(RijndaelModes, UnknownModesAreEcb) {
    const Bytes expected = Join(E(p1_), E(p2_));
    // The expected bytes contain no chaining value, so a number that fell into CBC or CFB would
    // already differ in the first block. ECB leaves the chain alone, so the loop needs no reset
    // between numbers.
    for (int32_t mode : {3, -1, 100}) {
        EXPECT_EQ(Run(Join(p1_, p2_), mode), expected) << "mode " << mode;
    }
}

TEST_F(RijndaelModes, ResetChainPutsTheInitialChainBack) {
    // The result is dropped; the call is there to move the chain to the second ciphertext block.
    Run(Join(p1_, p2_), rj::kCBC);
    rj::ResetChain();
    EXPECT_EQ(Run(p1_, rj::kCBC), E(Xor(p1_, chain_)));
}

TEST_F(RijndaelModes, SecondMakeKeyReplacesKeyAndChain) {
    Run(Join(p1_, p2_), rj::kCBC);  // moves the chain on
    const Bytes key2 = FromHex("000102030405060708090A0B0C0D0E0F");
    const Bytes chain2 = FromHex("F0F1F2F3F4F5F6F7F8F9FAFBFCFDFEFF");
    rj::MakeKey(key2.data(), chain2.data(), 16, 16);
    // E() is bound to key_, so the expected value asks OpenSSL directly with the new key.
    EXPECT_EQ(Run(p1_, rj::kCBC), OpenSslAes(key2, {}, Xor(p1_, chain2), OpenSslMode::kEcb));
}

// Only whole blocks are read and written, in every mode.
class RijndaelLengths : public RijndaelModes, public ::testing::WithParamInterface<std::tuple<int32_t, int>> {};

TEST_P(RijndaelLengths, TouchesOnlyWholeBlocks) {
    const auto [mode, length] = GetParam();
    const Bytes in = Join(Join(p1_, p2_), p3_);
    // The fill value marks bytes that Encrypt has not written.
    Bytes out(in.size(), 0xA5);
    rj::Encrypt(in.data(), out.data(), static_cast<uint64_t>(length), mode);
    // Rounds down to whole blocks: 40 gives 32, so bytes 32 to 47 must keep the fill; 15 gives 0,
    // so the whole buffer must.
    const std::size_t processed = static_cast<std::size_t>(length) / 16 * 16;
    for (std::size_t i = processed; i < out.size(); ++i) {
        ASSERT_EQ(out[i], 0xA5) << "byte " << i << " written";
    }
    // In CBC and CFB the first call moved the chain. Without the reset the second run would start
    // from another value and the comparison would fail.
    rj::ResetChain();
    const Bytes whole = Run(Bytes(in.begin(), in.begin() + static_cast<long>(processed)), mode);
    EXPECT_EQ(Bytes(out.begin(), out.begin() + static_cast<long>(processed)), whole);
}

INSTANTIATE_TEST_SUITE_P(Modes, RijndaelLengths,
                         ::testing::Combine(::testing::Values(rj::kECB, rj::kCBC, rj::kCFB),
                                            ::testing::Values(0, 15, 16, 40)));

// Random keys and data against OpenSSL, out of place and in place, both
// directions; the chain restarts from MakeKey's value for each case.
class RijndaelAgainstOpenSsl : public ::testing::TestWithParam<std::tuple<int32_t, int32_t>> {};

OpenSslMode PeerMode(int32_t mode) {
    return mode == rj::kCBC ? OpenSslMode::kCbc : mode == rj::kCFB ? OpenSslMode::kCfb : OpenSslMode::kEcb;
}

TEST_P(RijndaelAgainstOpenSsl, AgreesForRandomKeysAndData) {
    const auto [keyLength, mode] = GetParam();
    // The seed comes from the parameters, so a failing case repeats on the next run: key length 16
    // gives 496 plus the mode.
    std::mt19937 random(static_cast<unsigned>(keyLength * 31 + mode));
    for (int trial = 0; trial < 50; ++trial) {
        CipherCase c{RandomBytes(random, static_cast<std::size_t>(keyLength)), RandomBytes(random, 16), {}, 16,
                     mode};
        // From 1 to 20 blocks, that is 16 to 320 bytes, so no case ends in a partial block.
        c.plain = RandomBytes(random, 16 * (1 + random() % 20));
        ExpectAgreement(c, OpenSslAes(c.key, c.chain, c.plain, PeerMode(mode)), trial);
        // A fatal assertion inside ExpectAgreement returns from that function alone; this check
        // stops the remaining trials.
        if (HasFatalFailure()) return;
    }
}

INSTANTIATE_TEST_SUITE_P(KeysAndModes, RijndaelAgainstOpenSsl,
                         ::testing::Combine(::testing::Values(16, 24, 32),
                                            ::testing::Values(rj::kECB, rj::kCBC, rj::kCFB)));

}  // namespace
}  // namespace webatm::testing
