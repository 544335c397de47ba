#pragma once
// Writers for the generated C++: literals that hold any bytes exactly.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace context_gen {

// A string literal expression, e.g. "abc"sv-ready: "\"abc\"". Non-printable and non-ASCII bytes
// are written as three-digit octal escapes, which cannot run into the following character.
std::string cpp_string(std::string_view bytes);

// The body of a byte array initialiser: "0x12,0x34,..." with line breaks.
std::string cpp_bytes(std::span<const std::uint8_t> bytes);

}  // namespace context_gen
