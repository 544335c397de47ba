#include "features/badge/badge_icon.hpp"

#include <algorithm>
#include <cmath>

namespace mvn::badge {

std::vector<std::uint8_t> icon_with_dot(const webshell::Image& icon) {
    std::vector<std::uint8_t> pixels(icon.rgba.begin(), icon.rgba.end());
    const double w = icon.width, h = icon.height;
    if (pixels.size() < static_cast<std::size_t>(w * h * 4) || w < 4 || h < 4) return pixels;
    // A disc of 40 % of the icon's side in its top right corner.
    const double radius = std::min(w, h) * 0.2;
    const double cx = w - radius - 0.5, cy = radius - 0.5;
    const double rim = std::max(1.0, radius * 0.22);
    for (std::uint32_t y = 0; y < icon.height; ++y)
        for (std::uint32_t x = 0; x < icon.width; ++x) {
            const double d = std::hypot(x - cx, y - cy);
            if (d > radius + 0.5) continue;
            std::uint8_t* p = &pixels[(std::size_t{y} * icon.width + x) * 4];
            const bool inner = d <= radius - rim;
            p[0] = inner ? 0xE5 : 0xFF;
            p[1] = inner ? 0x39 : 0xFF;
            p[2] = inner ? 0x35 : 0xFF;
            p[3] = 0xFF;
        }
    return pixels;
}

}  // namespace mvn::badge
