#pragma once
#include <cstdint>
#include <expected>
#include <string>
#include <vector>

namespace context_gen {

struct RgbaImage {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> pixels;  // straight RGBA, rows from the top
};

// Decodes the first image of an .ico file; it must be a 32-bit uncompressed bitmap.
std::expected<RgbaImage, std::string> decode_first_ico_image(const std::vector<std::uint8_t>& file);

}  // namespace context_gen
