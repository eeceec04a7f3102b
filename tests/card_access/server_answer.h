// The bank server's side of the server check, computed independently of the
// plug-in with OpenSSL: AES-128-ECB under the 16 character codes of the MAC
// key, over the text padded with "0" characters to whole blocks, as
// upper-case hex text.
#pragma once

#include <openssl/evp.h>

#include <string>
#include <vector>

#include "webatm/settings.h"

namespace webatm::test {

inline std::string serverAnswer(std::string text) {
    static_assert(sizeof(settings::kMACKey) == 17, "the MAC key is 16 characters");
    text.append((16 - text.size() % 16) % 16, '0');
    std::vector<unsigned char> out(text.size() + 16);
    int written = 0;
    int final = 0;
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    EVP_EncryptInit_ex(ctx, EVP_aes_128_ecb(), nullptr, reinterpret_cast<const unsigned char*>(settings::kMACKey),
                       nullptr);
    EVP_CIPHER_CTX_set_padding(ctx, 0);
    EVP_EncryptUpdate(ctx, out.data(), &written, reinterpret_cast<const unsigned char*>(text.data()),
                      static_cast<int>(text.size()));
    EVP_EncryptFinal_ex(ctx, out.data() + written, &final);
    EVP_CIPHER_CTX_free(ctx);
    static const char digits[] = "0123456789ABCDEF";
    std::string hex;
    for (int i = 0; i < written + final; ++i) {
        hex += digits[out[i] >> 4];
        hex += digits[out[i] & 0xF];
    }
    return hex;
}

}  // namespace webatm::test
