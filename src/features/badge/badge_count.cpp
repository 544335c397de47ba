#include "features/badge/badge_count.hpp"

#include <cmath>

namespace mvn::badge {

namespace {
const std::string refused = "count 必须是 0 到 9999 之间的整数";
}  // namespace

std::expected<int, std::string> badge_count(const nlohmann::json& value) {
    if (value.is_number_unsigned()) {
        const auto n = value.get<std::uint64_t>();
        if (n > max_badge_count) return std::unexpected(refused);
        return static_cast<int>(n);
    }
    if (value.is_number_integer()) {
        const auto n = value.get<std::int64_t>();
        if (n < 0 || n > max_badge_count) return std::unexpected(refused);
        return static_cast<int>(n);
    }
    if (value.is_number_float()) {
        const double n = value.get<double>();
        if (!std::isfinite(n) || n != std::floor(n) || n < 0 || n > max_badge_count) return std::unexpected(refused);
        return static_cast<int>(n);
    }
    return std::unexpected(refused);
}

std::string badge_tooltip(const std::string& product_name, int count) {
    if (count <= 0) return product_name;
    return product_name + "（" + std::to_string(count) + " 条未读消息）";
}

}  // namespace mvn::badge
