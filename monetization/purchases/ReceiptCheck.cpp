/*
 * Checks a store receipt against the store's public key and returns the facts it states, with a
 * base64 codec for the receipt's fields. VerifyReceipt reads the outer JSON, decodes payload and
 * signature, has SignatureHolds check the decoded bytes, and only then parses the payload. The
 * returned facts are taken from the signed payload, not from the outer text. Each refusal gives an
 * empty result and leaves its reason in why.
 */
#include "monetization/purchases/ReceiptCheck.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <memory>
#include <nlohmann/json.hpp>

namespace {

// A character's index is its six-bit value, and Sextet is the inverse: 'a' is at 26 and
// Sextet('a') gives 26. The two must agree or encoding and decoding drift apart.
constexpr const char* kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int Sextet(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

// Accepts a null why, so callers may ignore the reason. It returns nothing, which is why callers
// write "return Fail(...), false": the value after the comma is what is returned.
void Fail(std::string* why, const std::string& text) {
    if (why) *why = text;
}

// The string field `key` of a JSON object; nothing when missing or not a string.
std::optional<std::string> Text(const nlohmann::json& j, const char* key) {
    auto it = j.find(key);
    if (it == j.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

bool SignatureHolds(const std::vector<unsigned char>& message, const std::vector<unsigned char>& signature,
                    const std::string& publicKeyPem, std::string* why) {
    // The BIO reads the string's memory without copying it, so publicKeyPem has to outlive it. The
    // smart pointers free the OpenSSL objects on every early return.
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(publicKeyPem.data(),
                                                                  static_cast<int>(publicKeyPem.size())),
                                                  &BIO_free);
    if (!bio) return Fail(why, "no memory for the key"), false;
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr),
                                                            &EVP_PKEY_free);
    if (!key) return Fail(why, "the store's public key cannot be read"), false;
    // PEM can carry other kinds of key, such as RSA; those are refused here, so the algorithm is
    // fixed by this code and not by the key.
    if (EVP_PKEY_id(key.get()) != EVP_PKEY_ED25519) return Fail(why, "the store's key is not an Ed25519 key"), false;
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    // The digest argument is null because Ed25519 does its own hashing. For the same reason the
    // message is passed whole in a single EVP_DigestVerify call, not in pieces.
    if (!ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1)
        return Fail(why, "the signature check cannot start"), false;
    // Only 1 means a match. A mismatch gives 0 and other errors may be negative, so a plain truth
    // test would take an error for success.
    if (EVP_DigestVerify(ctx.get(), signature.data(), signature.size(), message.data(), message.size()) != 1)
        return Fail(why, "the signature does not match"), false;
    return true;
}

}  // namespace

std::optional<std::vector<unsigned char>> DecodeBase64(const std::string& text) {
    // Four characters carry three bytes, so other lengths are refused. Empty text passes and gives
    // an empty vector, which is not the same as no result.
    if (text.size() % 4 != 0) return std::nullopt;
    std::vector<unsigned char> out;
    out.reserve(text.size() / 4 * 3);
    for (std::size_t i = 0; i < text.size(); i += 4) {
        int v[4];
        int pad = 0;
        for (int k = 0; k < 4; ++k) {
            const char c = text[i + k];
            if (c == '=') {
                // Padding only at the very end, at most two, and only in the last two places.
                if (i + 4 != text.size() || k < 2) return std::nullopt;
                v[k] = 0;
                ++pad;
            } else {
                // Nothing may follow a padding sign within the group: "AB=C" is refused here.
                if (pad) return std::nullopt;
                v[k] = Sextet(c);
                if (v[k] < 0) return std::nullopt;
            }
        }
        // Four six-bit values make 24 bits, and each padding sign drops one byte from the end.
        // "TWE=" gives 19, 22, 4 and 0, so triple is 0x4D6100; with pad at 1 the bytes 4D and 61
        // are kept.
        const unsigned triple = (v[0] << 18) | (v[1] << 12) | (v[2] << 6) | v[3];
        out.push_back(static_cast<unsigned char>(triple >> 16));
        if (pad < 2) out.push_back(static_cast<unsigned char>((triple >> 8) & 0xff));
        if (pad < 1) out.push_back(static_cast<unsigned char>(triple & 0xff));
    }
    return out;
}

std::string EncodeBase64(const std::vector<unsigned char>& bytes) {
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        const std::size_t n = std::min<std::size_t>(3, bytes.size() - i);
        // Missing bytes count as zero bits and their places become '='. The single byte 4D gives
        // triple 0x4D0000, values 19 and 16, and so "TQ==".
        unsigned triple = bytes[i] << 16;
        if (n > 1) triple |= bytes[i + 1] << 8;
        if (n > 2) triple |= bytes[i + 2];
        out += kAlphabet[(triple >> 18) & 63];
        out += kAlphabet[(triple >> 12) & 63];
        out += n > 1 ? kAlphabet[(triple >> 6) & 63] : '=';
        out += n > 2 ? kAlphabet[triple & 63] : '=';
    }
    return out;
}

std::optional<ReceiptFacts> VerifyReceipt(const std::string& receipt, const std::string& publicKeyPem,
                                          std::string* why) {
    if (publicKeyPem.empty()) return Fail(why, "the store has published no key"), std::nullopt;
    // Parsing with exceptions off turns broken text into a discarded value, which is not an
    // object, so the next line catches both bad JSON and JSON of another type.
    const nlohmann::json outer = nlohmann::json::parse(receipt, nullptr, false);
    if (!outer.is_object()) return Fail(why, "the receipt is not a JSON object"), std::nullopt;
    const auto transaction = Text(outer, "TransactionID");
    const auto payloadText = Text(outer, "Payload");
    const auto signatureText = Text(outer, "Signature");
    if (!transaction || !payloadText || !signatureText)
        return Fail(why, "the receipt lacks its transaction, payload or signature"), std::nullopt;
    const auto payload = DecodeBase64(*payloadText);
    const auto signature = DecodeBase64(*signatureText);
    if (!payload || !signature) return Fail(why, "the receipt's payload or signature is not base64"), std::nullopt;
    // The signature covers the decoded bytes, not their base64 text. SignatureHolds has already
    // filled why when it fails.
    if (!SignatureHolds(*payload, *signature, publicKeyPem, why)) return std::nullopt;
    const nlohmann::json inner = nlohmann::json::parse(payload->begin(), payload->end(), nullptr, false);
    if (!inner.is_object()) return Fail(why, "the signed payload is not a JSON object"), std::nullopt;
    ReceiptFacts facts;
    const auto id = Text(inner, "transactionId");
    const auto product = Text(inner, "productId");
    auto time = inner.find("purchaseTime");
    // The time must be a JSON integer: 1.5 or a quoted number is refused, and so is an empty
    // transaction id.
    if (!id || !product || id->empty() || time == inner.end() || !time->is_number_integer())
        return Fail(why, "the signed payload lacks its transaction, product or time"), std::nullopt;
    // The outer id lies outside the signed bytes, so it could differ without breaking the
    // signature. Requiring equality ties the two together.
    if (*id != *transaction) return Fail(why, "the receipt's transaction is not the signed one"), std::nullopt;
    facts.transactionId = *id;
    facts.productId = *product;
    facts.purchaseTime = time->get<std::int64_t>();
    return facts;
}
