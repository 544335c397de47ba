#pragma once
// The unread count a page asks the shell to show: a whole number from 0 to 9999 (0 clears it).
#include <expected>
#include <nlohmann/json.hpp>
#include <string>

namespace mvn::badge {

inline constexpr int max_badge_count = 9999;

// The count, or the message the page's call is rejected with. 3 and 3.0 are the same count;
// fractions, negative or larger numbers, strings, booleans and null are refused.
std::expected<int, std::string> badge_count(const nlohmann::json& value);

// The tray tooltip for the count: the product name alone for 0.
std::string badge_tooltip(const std::string& product_name, int count);

}  // namespace mvn::badge
