// AES through OpenSSL's EVP interface: the independent computation the
// cipher tests compare with.
#pragma once

#include <openssl/evp.h>

#include "tests/crypto/bytes.h"

namespace webatm::testing {

// Computes AES for a key, mode and direction chosen at run time: OpenSslAes takes the matching
// cipher from OpenSslCipher and runs it over the data in one update. Xor stands apart, for tests
// that combine blocks themselves.
enum class OpenSslMode { kEcb, kCbc, kCfb };

inline const EVP_CIPHER* OpenSslCipher(std::size_t keyLength, OpenSslMode mode) {
    switch (mode) {
        case OpenSslMode::kCbc:
            // The key must have 16, 24 or 32 bytes: any other length falls through to AES-256,
            // which reads 32.
            return keyLength == 16 ? EVP_aes_128_cbc() : keyLength == 24 ? EVP_aes_192_cbc() : EVP_aes_256_cbc();
        case OpenSslMode::kCfb:
            // cfb128 feeds back a whole 16-byte block at a time.
            return keyLength == 16 ? EVP_aes_128_cfb128()
                                   : keyLength == 24 ? EVP_aes_192_cfb128() : EVP_aes_256_cfb128();
        default:
            return keyLength == 16 ? EVP_aes_128_ecb() : keyLength == 24 ? EVP_aes_192_ecb() : EVP_aes_256_ecb();
    }
}

// Encrypts (or decrypts) data, a whole number of blocks, without padding.
inline Bytes OpenSslAes(const Bytes& key, const Bytes& iv, const Bytes& data, OpenSslMode mode,
                        bool encrypt = true) {
    Bytes out(data.size() + 16);
    int written = 0;
    int last = 0;
    EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
    EVP_CipherInit_ex(context, OpenSslCipher(key.size(), mode), nullptr, key.data(),
                      mode == OpenSslMode::kEcb ? nullptr : iv.data(), encrypt ? 1 : 0);
    // Without this, encrypting 32 bytes would give 48, a full block of padding added.
    EVP_CIPHER_CTX_set_padding(context, 0);
    EVP_CipherUpdate(context, out.data(), &written, data.data(), static_cast<int>(data.size()));
    EVP_CipherFinal_ex(context, out.data() + written, &last);
    EVP_CIPHER_CTX_free(context);
    out.resize(static_cast<std::size_t>(written + last));
    return out;
}

inline Bytes Xor(Bytes a, const Bytes& b) {
    // Stops at the shorter input; the rest of a longer a stays unchanged.
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) a[i] ^= b[i];
    return a;
}

}  // namespace webatm::testing
