#pragma once

// Random secrets and their digests for the database's logins and one-time
// keys (OpenSSL's generator and SHA-256). Neither a secret nor its digest is
// ever logged.

#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

// `digits` lower-case hexadecimal digits (an even number) from the system's
// cryptographic generator; false when it cannot give them.
bool RandomHex(std::size_t digits, std::string* out);
// The SHA-256 of the text in lower-case hexadecimal; empty when it fails.
std::string Sha256Hex(std::string_view text);
// The HMAC-SHA256 of the text under the key, in lower-case hexadecimal; empty
// when it fails.
std::string HmacSha256Hex(std::string_view key, std::string_view text);
// Whether two texts are equal, in a time that does not depend on where they
// differ (for proofs and digests).
bool SameSecret(std::string_view a, std::string_view b);

}  // namespace platform
