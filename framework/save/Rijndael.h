#pragma once

// The save files' string cipher: AES in CBC mode with PKCS#7 padding, the key
// made of a pass phrase's ASCII bytes (a character outside ASCII becomes '?'),
// the vector the configured 16-digit string (CipherSettings). Stateless.
//
//   auto bytes = Rijndael::Encrypt(json, passPhrase);  // nullopt on failure (logged)
//   std::string text = Rijndael::Decrypt(*bytes, passPhrase);  // throws on failure

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

class Rijndael {
  public:
    using Bytes = std::vector<uint8_t>;

    // Logs "Error: <message>" and answers nothing on failure.
    static std::optional<Bytes> Encrypt(const std::string& original, const std::string& key);
    // Logs "Error: <message>" and throws std::runtime_error with the message on failure.
    static std::string Decrypt(const Bytes& soup, const std::string& key);

    // The workers. An empty text, key or vector throws std::invalid_argument naming
    // it ("plainText", "cipherText", "Key", "IV"); cipher failures throw
    // std::runtime_error.
    static Bytes EncryptStringToBytes(const std::string& plainText, const Bytes& Key,
                                      const Bytes& IV);
    static std::string DecryptStringFromBytes(const Bytes& cipherText, const Bytes& Key,
                                              const Bytes& IV);

    // One byte per character: its ASCII code, or 0x3F for a character outside ASCII.
    static Bytes AsciiBytes(const std::string& text);
};
