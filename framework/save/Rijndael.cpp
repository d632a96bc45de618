/*
 * Turns save text into AES-CBC bytes and back through OpenSSL's EVP interface. Encrypt and Decrypt
 * convert the pass phrase to key bytes, fetch the vector from CipherSettings and hand over to the
 * two workers, which check their input before they create a cipher context. Failures travel as
 * exceptions up to those two wrappers, which log them; Encrypt then answers nothing, while Decrypt
 * throws again.
 */
#include "framework/save/Rijndael.h"

#include <openssl/err.h>
#include <openssl/evp.h>

#include <memory>

#include "framework/save/CipherSettings.h"
#include "framework/save/SaveLog.h"

namespace {

using Ctx = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

// The key's length in bytes picks the AES variant, so a 32-character ASCII phrase gives AES-256.
// Null marks an unsupported length, which CheckKeyAndVector rejects before the workers use the
// result.
const EVP_CIPHER* CipherForKey(size_t keySize) {
    switch (keySize) {
        case 16:
            return EVP_aes_128_cbc();
        case 24:
            return EVP_aes_192_cbc();
        case 32:
            return EVP_aes_256_cbc();
        default:
            return nullptr;
    }
}

// Reports the oldest entry of OpenSSL's error queue and clears the rest, so a later failure on
// this thread cannot pick up a stale reason.
std::runtime_error OpenSslError(const char* what) {
    std::string message = what;
    if (const unsigned long code = ERR_get_error(); code != 0) {
        char buf[256];
        ERR_error_string_n(code, buf, sizeof buf);
        message += ": ";
        message += buf;
    }
    ERR_clear_error();
    return std::runtime_error(message);
}

// Must run before the init calls: they take bare pointers without lengths, so a short key or
// vector would be read past its end.
void CheckKeyAndVector(const Rijndael::Bytes& Key, const Rijndael::Bytes& IV) {
    if (Key.empty()) throw std::invalid_argument("Key");
    if (IV.empty()) throw std::invalid_argument("IV");
    if (!CipherForKey(Key.size()))
        throw std::runtime_error("Specified key is not a valid size for this algorithm.");
    if (IV.size() != 16)
        throw std::runtime_error(
            "Specified initialization vector (IV) does not match the block size for this "
            "algorithm.");
}

// The digits are used as character codes, not as a number: '0' becomes 0x30, and 16 digits fill
// one 16-byte block.
Rijndael::Bytes ConfiguredVector() {
    return Rijndael::AsciiBytes(CipherSettings::Current().InitVector);
}

}  // namespace

Rijndael::Bytes Rijndael::AsciiBytes(const std::string& text) {
    Bytes out;
    out.reserve(text.size());
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        // In UTF-8 "é" is C3 A9: C3 yields one 0x3F and A9 is dropped, so "aé" becomes 61 3F.
        if (c < 0x80)
            out.push_back(c);
        else if (c >= 0xC0)
            out.push_back(0x3F);  // lead byte of a UTF-8 sequence: one character
        // continuation bytes belong to the character already replaced
    }
    return out;
}

Rijndael::Bytes Rijndael::EncryptStringToBytes(const std::string& plainText, const Bytes& Key,
                                               const Bytes& IV) {
    if (plainText.empty()) throw std::invalid_argument("plainText");
    CheckKeyAndVector(Key, IV);
    Ctx ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    if (!ctx) throw OpenSslError("cipher context");
    if (EVP_EncryptInit_ex(ctx.get(), CipherForKey(Key.size()), nullptr, Key.data(), IV.data()) !=
        1)
        throw OpenSslError("encrypt init");
    // Padding adds 1 to 16 bytes, so one spare block is enough: 20 bytes of text become 32, and 32
    // become 48.
    Bytes out(plainText.size() + 16);
    int written = 0;
    int tail = 0;
    if (EVP_EncryptUpdate(ctx.get(), out.data(), &written,
                          reinterpret_cast<const unsigned char*>(plainText.data()),
                          static_cast<int>(plainText.size())) != 1)
        throw OpenSslError("encrypt");
    if (EVP_EncryptFinal_ex(ctx.get(), out.data() + written, &tail) != 1)
        throw OpenSslError("encrypt final");
    out.resize(static_cast<size_t>(written + tail));
    return out;
}

std::string Rijndael::DecryptStringFromBytes(const Bytes& cipherText, const Bytes& Key,
                                             const Bytes& IV) {
    if (cipherText.empty()) throw std::invalid_argument("cipherText");
    CheckKeyAndVector(Key, IV);
    if (cipherText.size() % 16 != 0)
        throw std::runtime_error("The input data is not a complete block.");
    Ctx ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    if (!ctx) throw OpenSslError("cipher context");
    if (EVP_DecryptInit_ex(ctx.get(), CipherForKey(Key.size()), nullptr, Key.data(), IV.data()) !=
        1)
        throw OpenSslError("decrypt init");
    std::string out(cipherText.size() + 16, '\0');
    int written = 0;
    int tail = 0;
    auto* dst = reinterpret_cast<unsigned char*>(out.data());
    if (EVP_DecryptUpdate(ctx.get(), dst, &written, cipherText.data(),
                          static_cast<int>(cipherText.size())) != 1)
        throw OpenSslError("decrypt");
    // The last block is held back until this call, which checks and strips its padding. A wrong
    // key usually shows up here.
    if (EVP_DecryptFinal_ex(ctx.get(), dst + written, &tail) != 1) {
        // The message below is fixed, so the queued OpenSSL entry is dropped rather than left for
        // the next OpenSslError.
        ERR_clear_error();
        throw std::runtime_error("Padding is invalid and cannot be removed.");
    }
    out.resize(static_cast<size_t>(written + tail));
    return out;
}

std::optional<Rijndael::Bytes> Rijndael::Encrypt(const std::string& original,
                                                 const std::string& key) {
    try {
        return EncryptStringToBytes(original, AsciiBytes(key), ConfiguredVector());
    } catch (const std::exception& e) {
        SaveLogError(std::string("Error: ") + e.what());
        return std::nullopt;
    }
}

std::string Rijndael::Decrypt(const Bytes& soup, const std::string& key) {
    try {
        return DecryptStringFromBytes(soup, AsciiBytes(key), ConfiguredVector());
    } catch (const std::exception& e) {
        SaveLogError(std::string("Error: ") + e.what());
        // Gives callers one exception type: the workers' invalid_argument for empty input also
        // arrives as runtime_error.
        throw std::runtime_error(e.what());
    }
}
