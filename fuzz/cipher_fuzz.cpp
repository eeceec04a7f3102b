// The cipher against OpenSSL's AES: any key (16, 24 or 32 bytes), any chain,
// any mode value and any length, encrypted in one or two calls so that the
// chaining value carried between calls is exercised too. Blocks of 24 and
// 32 bytes have no OpenSSL counterpart; for them (and for AES) decryption
// must give the plain text back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "crypto/Rijndael.h"
#include "fuzz/fuzz_input.h"
#include "tests/crypto/openssl_aes.h"

namespace {

using webatm::testing::Bytes;
using webatm::testing::OpenSslMode;
namespace rj = webatm::rijndael;

int32_t pickLength(uint8_t selector) { return 16 + 8 * (selector % 3); }

OpenSslMode referenceMode(int32_t mode) {
    if (mode == rj::kCBC) return OpenSslMode::kCbc;
    if (mode == rj::kCFB) return OpenSslMode::kCfb;
    return OpenSslMode::kEcb;  // every other value means ECB
}

void require(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "cipher disagreement: %s\n", what);
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    webatm::fuzz::Input input(data, size);
    const int32_t keyLength = pickLength(input.byte());
    const int32_t blockLength = pickLength(input.byte());
    const int32_t mode = static_cast<int32_t>(input.u32());
    const std::size_t split = input.byte();
    Bytes key = input.bytes(keyLength);
    Bytes chain = input.bytes(blockLength);
    Bytes plain = input.rest();
    key.resize(keyLength);
    chain.resize(blockLength);
    const std::size_t whole = plain.size() / blockLength * blockLength;

    // Encrypt in two calls: the chain must carry over as in one call.
    Bytes cipher = plain;
    rj::MakeKey(key.data(), chain.data(), keyLength, blockLength);
    require(rj::GetKeyLength() == keyLength && rj::GetBlockSize() == blockLength, "lengths");
    const std::size_t first = std::min<std::size_t>(whole, split * blockLength);
    rj::Encrypt(cipher.data(), cipher.data(), first, mode);
    rj::Encrypt(cipher.data() + first, cipher.data() + first, cipher.size() - first, mode);
    // Bytes after the last whole block are neither read nor written.
    require(std::equal(cipher.begin() + whole, cipher.end(), plain.begin() + whole), "tail touched");

    if (blockLength == 16) {
        Bytes prefix(plain.begin(), plain.begin() + whole);
        Bytes reference = webatm::testing::OpenSslAes(key, chain, prefix, referenceMode(mode));
        require(std::equal(reference.begin(), reference.end(), cipher.begin()) &&
                    reference.size() == whole,
                "AES result differs from OpenSSL");
    }

    Bytes back = cipher;
    rj::ResetChain();
    rj::Decrypt(back.data(), back.data(), back.size(), mode);
    require(back == plain, "decryption does not give the plain text back");
    return 0;
}
