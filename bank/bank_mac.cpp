// The server's MAC computation with OpenSSL's EVP interface.
#include "bank/bank_mac.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "webatm/settings.h"

namespace webatm::bank {
namespace {

// Turns a TAC and page data into a MAC and checks a received one against it. ComputeMac joins the
// two texts, fills them up to whole blocks and passes them through EncryptEcb and then Hex;
// VerifyMac and AnswerRandom both go through it, so the MAC's format is decided in one place.
// Failures travel up as an empty optional, which VerifyMac turns into a refusal. No state is kept
// between calls.
constexpr std::size_t kBlock = 16;

struct ContextFree {
    void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};

std::string Hex(const unsigned char* bytes, std::size_t count) {
    static const char digits[] = "0123456789ABCDEF";
    std::string hex;
    hex.reserve(2 * count);
    for (std::size_t i = 0; i < count; ++i) {
        hex.push_back(digits[bytes[i] >> 4]);
        hex.push_back(digits[bytes[i] & 0x0F]);
    }
    return hex;
}

// Padding is switched off, so plain must be a whole number of blocks or EVP_EncryptFinal_ex fails;
// the rounding in ComputeMac ensures that.
bool EncryptEcb(const MacKey& key, const std::vector<unsigned char>& plain, std::vector<unsigned char>& cipher) {
    std::unique_ptr<EVP_CIPHER_CTX, ContextFree> context(EVP_CIPHER_CTX_new());
    if (!context) return false;
    cipher.assign(plain.size() + kBlock, 0);
    int written = 0;
    int last = 0;
    if (EVP_EncryptInit_ex(context.get(), EVP_aes_128_ecb(), nullptr, key.data(), nullptr) != 1 ||
        EVP_CIPHER_CTX_set_padding(context.get(), 0) != 1 ||
        EVP_EncryptUpdate(context.get(), cipher.data(), &written, plain.data(), static_cast<int>(plain.size())) != 1 ||
        EVP_EncryptFinal_ex(context.get(), cipher.data() + written, &last) != 1) {
        return false;
    }
    cipher.resize(static_cast<std::size_t>(written + last));
    return true;
}

}  // namespace

MacKey BuildKey() {
    static_assert(sizeof settings::kMACKey - 1 == kBlock, "the MAC key is 16 characters");
    // Dereferenced without a check because the assertion has fixed the length, the only thing
    // KeyFromText refuses.
    return *KeyFromText(settings::kMACKey);
}

std::optional<MacKey> KeyFromText(std::string_view text) {
    if (text.size() != kBlock) return std::nullopt;
    MacKey key;
    std::memcpy(key.data(), text.data(), kBlock);
    return key;
}

std::optional<std::string> ComputeMac(const MacKey& key, std::string_view tac, std::string_view data) {
    const std::size_t length = tac.size() + data.size();
    if (length > kMaxMacInput) return std::nullopt;
    if (length == 0) return std::string();  // nothing sealed; and no copy to or from no buffer
    // Rounds up to whole blocks: 20 characters give (20 + 15) / 16 * 16 = 32 bytes, the last 12
    // staying '0', while exactly 16 gain no extra block.
    std::vector<unsigned char> plain((length + kBlock - 1) / kBlock * kBlock, '0');
    std::copy(tac.begin(), tac.end(), plain.begin());
    std::copy(data.begin(), data.end(), plain.begin() + static_cast<std::ptrdiff_t>(tac.size()));
    std::vector<unsigned char> cipher;
    if (!EncryptEcb(key, plain, cipher)) return std::nullopt;
    return Hex(cipher.data(), cipher.size());
}

bool VerifyMac(const MacKey& key, std::string_view tac, std::string_view data, std::string_view mac) {
    if (tac.empty() && data.empty()) return false;  // nothing was sealed
    const std::optional<std::string> expected = ComputeMac(key, tac, data);
    // CRYPTO_memcmp reads mac.size() bytes from both sides, so the lengths must agree first.
    if (!expected || expected->size() != mac.size()) return false;
    return CRYPTO_memcmp(expected->data(), mac.data(), mac.size()) == 0;
}

std::optional<std::string> AnswerRandom(const MacKey& key, std::string_view randomHex) {
    return ComputeMac(key, randomHex, "");
}

}  // namespace webatm::bank
