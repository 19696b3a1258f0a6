#pragma once
// UTF-8 <-> UTF-16 helpers for text that crosses into JSON or Java.
#include <string>

namespace pb::utf8 {

// Valid UTF-8 with every malformed sequence replaced by U+FFFD.
std::string sanitize(const std::string& in);
// Malformed input becomes U+FFFD.
std::u16string toUtf16(const std::string& in);
// Unpaired surrogates become U+FFFD.
std::string fromUtf16(const char16_t* s, size_t n);

}  // namespace pb::utf8
