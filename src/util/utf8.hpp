#pragma once
// UTF-8 text as Unicode scalar values: decoding, counting and trimming white space.
// Ill-formed input never fails: each byte that does not start a well-formed sequence decodes
// to one U+FFFD, so counts and trims stay defined for any bytes.
#include <cstddef>
#include <string_view>

namespace mvn::util {

inline constexpr char32_t replacement_character = U'\uFFFD';

// Decodes the scalar value at the front of `text` and drops its bytes from `text`.
// `text` must not be empty.
char32_t next_scalar(std::string_view& text);

// The number of Unicode scalar values (characters) in the text.
std::size_t scalar_count(std::string_view text);

// True for the characters with the Unicode White_Space property.
bool is_white_space(char32_t c);

// The text without leading and trailing White_Space characters.
std::string_view trim_white_space(std::string_view text);

}  // namespace mvn::util
