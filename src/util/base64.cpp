/*
 * Encodes bytes as standard base64 and decodes it strictly. Encoding packs each three bytes into a
 * 24-bit number and emits four 6-bit alphabet indexes, padding a final one or two bytes with '='.
 * Decoding reverses this through a 256-entry table built at compile time, which maps each alphabet
 * character to its index and every other byte to -1.
 */
#include "util/base64.hpp"

#include <array>

namespace mvn::util {
namespace {

constexpr std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr std::array<std::int8_t, 256> decode_table = [] {
    std::array<std::int8_t, 256> t{};
    t.fill(-1);
    for (std::size_t i = 0; i < alphabet.size(); ++i) t[static_cast<unsigned char>(alphabet[i])] = static_cast<std::int8_t>(i);
    return t;
}();

}  // namespace

std::string base64_encode(std::span<const std::uint8_t> bytes) {
    std::string out;
    // Four characters are reserved for each started group of three bytes, so 5 bytes reserve 8.
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        const std::uint32_t n = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
        out += alphabet[n >> 18];
        out += alphabet[(n >> 12) & 63];
        out += alphabet[(n >> 6) & 63];
        out += alphabet[n & 63];
    }
    if (const std::size_t rest = bytes.size() - i; rest > 0) {
        // A single trailing byte 0x4D gives n=0x4D0000, which encodes as "TQ==".
        const std::uint32_t n = (bytes[i] << 16) | (rest == 2 ? bytes[i + 1] << 8 : 0);
        out += alphabet[n >> 18];
        out += alphabet[(n >> 12) & 63];
        out += rest == 2 ? alphabet[(n >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

std::string base64_encode(std::string_view text) {
    return base64_encode(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

std::expected<std::vector<std::uint8_t>, std::string> base64_decode(std::string_view text) {
    // Empty input passes this check and decodes to no bytes.
    if (text.size() % 4 != 0) return std::unexpected("invalid base64: length is not a multiple of 4");
    std::vector<std::uint8_t> out;
    out.reserve(text.size() / 4 * 3);
    for (std::size_t i = 0; i < text.size(); i += 4) {
        const bool last = i + 4 == text.size();
        // Padding is counted only in the last group. An '=' anywhere else fails the table lookup
        // as an unexpected character.
        const std::size_t pad = last ? (text[i + 3] == '=') + (text[i + 2] == '=') : 0;
        // An '=' in the third place with none in the fourth, as in "TQ=A", is rejected.
        if (pad == 1 && text[i + 2] == '=') return std::unexpected("invalid base64: misplaced padding");
        std::uint32_t n = 0;
        for (std::size_t k = 0; k < 4 - pad; ++k) {
            const std::int8_t v = decode_table[static_cast<unsigned char>(text[i + k])];
            if (v < 0) return std::unexpected("invalid base64: unexpected character");
            // The first character fills bits 18 to 23, and the fourth fills bits 0 to 5.
            n |= static_cast<std::uint32_t>(v) << (18 - 6 * k);
        }
        // Only the bytes that the padding leaves are appended. "TR==" still yields 0x4D here, but
        // it fails the check below because 'R' sets a bit below that byte.
        out.push_back(static_cast<std::uint8_t>(n >> 16));
        if (pad < 2) out.push_back(static_cast<std::uint8_t>(n >> 8));
        if (pad < 1) out.push_back(static_cast<std::uint8_t>(n));
        // Canonical form only: the bits that padding drops must be zero.
        if ((pad == 1 && (n & 0xff)) || (pad == 2 && (n & 0xffff)))
            return std::unexpected("invalid base64: non-zero padding bits");
    }
    return out;
}

}  // namespace mvn::util
