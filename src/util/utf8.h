// UTF-8 text handling for strings that come from outside (kernel files, tool output, command
// lines): lossy decoding, full Unicode lower-casing, Unicode white space and prefixes counted in
// scalar values.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace brevolin {

// Any bytes as valid UTF-8: each maximal invalid subsequence becomes U+FFFD.
std::string utf8_lossy(std::string_view bytes);

// Full Unicode lower-casing (U+0130 becomes "i̇", U+212A KELVIN SIGN becomes "k"). Invalid input is
// decoded lossily first.
std::string utf8_lower(std::string_view text);

// The Unicode White_Space property.
bool is_unicode_space(char32_t c);

// The words of text between runs of Unicode white space; leading and trailing space ignored.
std::vector<std::string_view> split_unicode_words(std::string_view text);

// The first max_scalars Unicode scalar values of valid UTF-8 text.
std::string_view utf8_prefix(std::string_view text, std::size_t max_scalars);

}  // namespace brevolin
