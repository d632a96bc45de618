/*
 * Makes random hexadecimal strings, digests and keyed digests with OpenSSL, and compares such
 * texts; the functions share no state, and the first three turn raw bytes into text through Hex.
 */
#include "platform/database/Secrets.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

namespace platform {

namespace {

std::string Hex(const unsigned char* data, std::size_t n) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(2 * n);
    for (std::size_t i = 0; i < n; ++i) {
        // High half first: 0xAF becomes "af".
        out.push_back(kHex[data[i] >> 4]);
        out.push_back(kHex[data[i] & 15]);
    }
    return out;
}

}  // namespace

bool RandomHex(std::size_t digits, std::string* out) {
    // Two digits come from each byte, so 32 digits draw 16 bytes. On failure *out is left
    // untouched.
    std::string bytes(digits / 2, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(bytes.data()), static_cast<int>(bytes.size())) != 1)
        return false;
    *out = Hex(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    return true;
}

std::string Sha256Hex(std::string_view text) {
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    if (EVP_Digest(text.data(), text.size(), md, &n, EVP_sha256(), nullptr) != 1) return {};
    return Hex(md, n);
}

std::string HmacSha256Hex(std::string_view key, std::string_view text) {
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    if (!HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()),
              reinterpret_cast<const unsigned char*>(text.data()), text.size(), md, &n))
        return {};
    return Hex(md, n);
}

bool SameSecret(std::string_view a, std::string_view b) {
    // Sizes are compared first because CRYPTO_memcmp reads the same number of bytes from both
    // sides.
    return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace platform
