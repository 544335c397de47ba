/*
 * Decodes the first image of an ICO file into top-down RGBA, accepting only an uncompressed 32-bit
 * bitmap. It reads the icon header and first directory entry, checks that the entry lies inside
 * the file and matches its bitmap header, then copies rows bottom-up while swapping BGRA to RGBA.
 */
#include "ico.hpp"

namespace context_gen {
namespace {

std::uint32_t le16(const std::vector<std::uint8_t>& b, std::size_t at) {
    return b[at] | (b[at + 1] << 8);
}
std::uint32_t le32(const std::vector<std::uint8_t>& b, std::size_t at) {
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (std::uint32_t(b[at + 3]) << 24);
}

}  // namespace

std::expected<RgbaImage, std::string> decode_first_ico_image(const std::vector<std::uint8_t>& file) {
    if (file.size() < 6 + 16 || le16(file, 0) != 0 || le16(file, 2) != 1 || le16(file, 4) == 0)
        return std::unexpected("not an icon file");
    const std::uint32_t width = file[6] ? file[6] : 256;
    const std::uint32_t height = file[7] ? file[7] : 256;
    const std::uint32_t size = le32(file, 6 + 8);
    const std::uint32_t offset = le32(file, 6 + 12);
    // The sum is taken in 64 bits so it cannot wrap, and 40 bytes covers the header fields read
    // below.
    if (std::uint64_t(offset) + size > file.size() || size < 40) return std::unexpected("icon entry out of range");
    if (file[offset] == 0x89 && file[offset + 1] == 'P')
        return std::unexpected("the first icon image is PNG-compressed; it must be a 32-bit bitmap");
    const std::uint32_t header = le32(file, offset);
    const std::uint32_t bits = le16(file, offset + 14);
    const std::uint32_t compression = le32(file, offset + 16);
    if (header < 40 || bits != 32 || (compression != 0 && compression != 3))
        return std::unexpected("the first icon image must be an uncompressed 32-bit bitmap");
    // An icon bitmap's height counts the colour rows plus the mask, so a 16 by 16 entry has height
    // 32.
    if (le32(file, offset + 4) != width || le32(file, offset + 8) != 2 * height)
        return std::unexpected("icon directory and bitmap header disagree on the size");

    const std::size_t row = std::size_t(width) * 4;
    const std::size_t data = offset + header;
    // At width 16 each row is 64 bytes, and all colour rows must end inside the entry; the mask is
    // never read.
    if (data + row * height > std::size_t(offset) + size) return std::unexpected("icon bitmap is truncated");

    RgbaImage img{width, height, std::vector<std::uint8_t>(row * height)};
    for (std::uint32_t y = 0; y < height; ++y) {
        const std::uint8_t* src = &file[data + row * (height - 1 - y)];  // bitmaps store rows bottom-up
        std::uint8_t* dst = &img.pixels[row * y];
        for (std::uint32_t x = 0; x < width; ++x) {
            // Stored pixels are B, G, R, A; swapping the first and third byte gives R, G, B, A.
            dst[4 * x + 0] = src[4 * x + 2];
            dst[4 * x + 1] = src[4 * x + 1];
            dst[4 * x + 2] = src[4 * x + 0];
            dst[4 * x + 3] = src[4 * x + 3];
        }
    }
    return img;
}

}  // namespace context_gen
