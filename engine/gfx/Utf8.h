#pragma once
// UTF-8 decoding/encoding and upper-casing that covers Latin, Greek and Cyrillic.

#include <string>
#include <string_view>
#include <vector>

namespace engine {

// Invalid sequences decode as U+FFFD.
std::u32string DecodeUtf8(std::string_view text);
std::string EncodeUtf8(std::u32string_view text);
void AppendUtf8(std::string& out, char32_t cp);

char32_t ToUpper(char32_t cp);
std::string ToUpperUtf8(std::string_view text);

}  // namespace engine
