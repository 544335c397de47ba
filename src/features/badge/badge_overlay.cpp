#include "features/badge/badge_overlay.hpp"

#include <algorithm>
#include <cmath>

namespace mvn::badge {

namespace {

struct Point {
    double x, y;
};

// A glyph: strokes through points on a grid 4 wide and 6 high (y down), drawn with round ends.
using Stroke = std::vector<Point>;
struct Glyph {
    char c;
    std::vector<Stroke> strokes;
};

// Plain, open shapes that stay apart at 16 pixels: no closed counters smaller than a stroke.
const std::vector<Glyph> font{
    {'0', {{{1, 0}, {3, 0}, {4, 1}, {4, 5}, {3, 6}, {1, 6}, {0, 5}, {0, 1}, {1, 0}}}},
    {'1', {{{0.8, 1.2}, {2.2, 0}, {2.2, 6}}}},
    {'2', {{{0, 1}, {1, 0}, {3, 0}, {4, 1}, {4, 2.2}, {0, 6}, {4, 6}}}},
    {'3', {{{0, 0.6}, {1, 0}, {3, 0}, {4, 1}, {4, 2}, {3, 3}, {1.5, 3}}, {{3, 3}, {4, 4}, {4, 5}, {3, 6}, {1, 6}, {0, 5.4}}}},
    {'4', {{{3, 6}, {3, 0}, {0, 4.2}, {4, 4.2}}}},
    {'5', {{{4, 0}, {0, 0}, {0, 2.8}, {3, 2.8}, {4, 3.8}, {4, 5}, {3, 6}, {0, 6}}}},
    {'6', {{{3.6, 0}, {1, 0}, {0, 1}, {0, 5}, {1, 6}, {3, 6}, {4, 5}, {4, 3.8}, {3, 2.8}, {0, 2.8}}}},
    {'7', {{{0, 0}, {4, 0}, {1.5, 6}}}},
    {'8',
     {{{1, 0}, {3, 0}, {4, 1}, {4, 2}, {3, 3}, {1, 3}, {0, 2}, {0, 1}, {1, 0}},
      {{1, 3}, {0, 4}, {0, 5}, {1, 6}, {3, 6}, {4, 5}, {4, 4}, {3, 3}}}},
    {'9', {{{0.4, 6}, {3, 6}, {4, 5}, {4, 1}, {3, 0}, {1, 0}, {0, 1}, {0, 2.2}, {1, 3.2}, {4, 3.2}}}},
    {'+', {{{0, 3}, {4, 3}}, {{2, 1}, {2, 5}}}},
};

// The same characters on a grid of whole pixels (3 × 5, a row a string, top first), for sizes
// where strokes of the shapes above would be thinner than a pixel and blur into the disc.
struct PixelGlyph {
    char c;
    const char* rows[5];
};
const std::vector<PixelGlyph> pixel_font{
    {'0', {"###", "#.#", "#.#", "#.#", "###"}}, {'1', {".#.", "##.", ".#.", ".#.", "###"}},
    {'2', {"###", "..#", "###", "#..", "###"}}, {'3', {"###", "..#", "###", "..#", "###"}},
    {'4', {"#.#", "#.#", "###", "..#", "..#"}}, {'5', {"###", "#..", "###", "..#", "###"}},
    {'6', {"###", "#..", "###", "#.#", "###"}}, {'7', {"###", "..#", "..#", "..#", "..#"}},
    {'8', {"###", "#.#", "###", "#.#", "###"}}, {'9', {"###", "#.#", "###", "..#", "###"}},
    {'+', {"...", ".#.", "###", ".#.", "..."}},
};
constexpr int pixel_glyph_width = 3, pixel_glyph_height = 5;

constexpr double glyph_width = 4, glyph_height = 6, gap = 1.3, stroke_ratio = 1.25;
constexpr std::uint8_t red[3] = {0xE5, 0x39, 0x35};  // the tray icon's dot

const Glyph* find_glyph(char c) {
    for (const auto& g : font)
        if (g.c == c) return &g;
    return nullptr;
}

double distance_to_segment(Point p, Point a, Point b) {
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double length2 = dx * dx + dy * dy;
    double t = length2 > 0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / length2 : 0;
    t = std::clamp(t, 0.0, 1.0);
    return std::hypot(p.x - (a.x + t * dx), p.y - (a.y + t * dy));
}

struct Segment {
    Point a, b;
};

}  // namespace

std::string overlay_text(int count) {
    if (count <= 0) return "";
    if (count > 99) return "99+";
    return std::to_string(count);
}

std::string overlay_description(int count) { return std::to_string(count < 0 ? 0 : count) + " 条未读消息"; }

std::vector<std::uint8_t> draw_overlay(int count, int size) {
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(std::max(size, 0)) * std::max(size, 0) * 4, 0);
    const std::string text = overlay_text(count);
    if (text.empty() || size < 8) return pixels;

    // The text's unit (one grid step): as large as fits inside the disc with a margin, and no
    // taller than 62 % of it, so a single digit does not crowd the rim.
    const double n = static_cast<double>(text.size());
    const double radius = size / 2.0;
    const double inner = radius - std::max(1.0, size * 0.08);
    const double half_w = (n * glyph_width + (n - 1) * gap + stroke_ratio) / 2;
    const double half_h = (glyph_height + stroke_ratio) / 2;
    const double unit = std::min(inner / std::hypot(half_w, half_h), size * 0.62 / (2 * half_h));
    const double stroke = unit * stroke_ratio;

    // Thin strokes: whole pixels of the pixel font, at the largest whole scale that fits.
    std::vector<bool> text_pixels;
    if (stroke < 1.4) {
        const int glyphs = static_cast<int>(text.size());
        const int width = glyphs * pixel_glyph_width + (glyphs - 1);
        int scale = 1;
        while (std::hypot((scale + 1) * width / 2.0, (scale + 1) * pixel_glyph_height / 2.0) <= inner) ++scale;
        text_pixels.assign(static_cast<std::size_t>(size) * size, false);
        const int left = (size - width * scale) / 2, top = (size - pixel_glyph_height * scale) / 2;
        for (int i = 0; i < glyphs; ++i) {
            const auto glyph = std::find_if(pixel_font.begin(), pixel_font.end(),
                                            [c = text[static_cast<std::size_t>(i)]](const PixelGlyph& g) { return g.c == c; });
            if (glyph == pixel_font.end()) continue;
            for (int gy = 0; gy < pixel_glyph_height * scale; ++gy)
                for (int gx = 0; gx < pixel_glyph_width * scale; ++gx) {
                    if (glyph->rows[gy / scale][gx / scale] != '#') continue;
                    const int x = left + (i * (pixel_glyph_width + 1)) * scale + gx, y = top + gy;
                    if (x >= 0 && x < size && y >= 0 && y < size) text_pixels[static_cast<std::size_t>(y) * size + x] = true;
                }
        }
    }

    // Otherwise the strokes in pixels, the text centred on the disc.
    std::vector<Segment> segments;
    const double left = radius - (n * glyph_width + (n - 1) * gap) * unit / 2;
    const double top = radius - glyph_height * unit / 2;
    for (std::size_t i = 0; i < text.size() && text_pixels.empty(); ++i) {
        const Glyph* glyph = find_glyph(text[i]);
        if (!glyph) continue;
        const double x0 = left + static_cast<double>(i) * (glyph_width + gap) * unit;
        for (const Stroke& points : glyph->strokes)
            for (std::size_t k = 0; k + 1 < points.size(); ++k)
                segments.push_back({{x0 + points[k].x * unit, top + points[k].y * unit},
                                    {x0 + points[k + 1].x * unit, top + points[k + 1].y * unit}});
    }

    // 4 × 4 samples a pixel: how much of it the disc covers, and how much of that the text.
    constexpr int samples = 4;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const bool text_pixel = !text_pixels.empty() && text_pixels[static_cast<std::size_t>(y) * size + x];
            int in_disc = 0, in_text = 0;
            for (int sy = 0; sy < samples; ++sy)
                for (int sx = 0; sx < samples; ++sx) {
                    const Point p{x + (sx + 0.5) / samples, y + (sy + 0.5) / samples};
                    if (std::hypot(p.x - radius, p.y - radius) > radius) continue;
                    ++in_disc;
                    if (text_pixel) {
                        ++in_text;
                        continue;
                    }
                    for (const auto& segment : segments)
                        if (distance_to_segment(p, segment.a, segment.b) <= stroke / 2) {
                            ++in_text;
                            break;
                        }
                }
            if (in_disc == 0) continue;
            const double white = static_cast<double>(in_text) / in_disc;
            std::uint8_t* out = &pixels[(static_cast<std::size_t>(y) * size + x) * 4];
            for (int c = 0; c < 3; ++c) out[c] = static_cast<std::uint8_t>(std::lround(red[c] + (255 - red[c]) * white));
            out[3] = static_cast<std::uint8_t>(std::lround(255.0 * in_disc / (samples * samples)));
        }
    return pixels;
}

}  // namespace mvn::badge
