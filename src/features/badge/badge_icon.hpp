#pragma once
// The tray icon with an unread dot: a red disc with a white rim in the top right corner.
#include <cstdint>
#include <vector>

#include "webshell/backend.hpp"

namespace mvn::badge {

// The icon's pixels with the dot drawn over them (same size, straight RGBA).
std::vector<std::uint8_t> icon_with_dot(const webshell::Image& icon);

}  // namespace mvn::badge
