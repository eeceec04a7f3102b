#include <cstdlib>

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include "cardsim/card.h"

namespace cardsim {

Bytes computeTac(const Bytes& cardKey, std::span<const std::uint8_t> message) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int digestLength = 0;
    static const unsigned char kNoKey = 0;  // HMAC needs a non-null key pointer
    const unsigned char* key = cardKey.empty() ? &kNoKey : cardKey.data();
    if (HMAC(EVP_sha256(), key, static_cast<int>(cardKey.size()), message.data(), message.size(),
             digest, &digestLength) == nullptr ||
        digestLength < 8) {
        std::abort();  // OpenSSL without SHA-256: no TAC can be given at all
    }
    return Bytes(digest, digest + 8);
}

}  // namespace cardsim
