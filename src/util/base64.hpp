#pragma once
// Standard base64 (RFC 4648, alphabet with '+' and '/', '=' padding).
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace mvn::util {

std::string base64_encode(std::span<const std::uint8_t> bytes);
std::string base64_encode(std::string_view text);

// Strict: padding is required and nothing but the alphabet is accepted (no white space).
std::expected<std::vector<std::uint8_t>, std::string> base64_decode(std::string_view text);

}  // namespace mvn::util
