/*
 * Decodes UTF-8 one scalar value at a time: forward with next_scalar and backward with
 * last_scalar_length, both resting on decode. A malformed byte never stops a walk. It is taken as
 * a single byte standing for replacement_character, so counting and trimming always make progress.
 */
#include "util/utf8.hpp"

namespace mvn::util {

namespace {

bool is_continuation(unsigned char b) { return (b & 0xC0) == 0x80; }

// Length of the well-formed sequence at the front of `text` and its value, or 0 when the
// first byte does not start one (overlong forms, surrogates and values past U+10FFFF included).
std::size_t decode(std::string_view text, char32_t& out) {
    // The caller must pass non-empty text.
    const auto b0 = static_cast<unsigned char>(text[0]);
    if (b0 < 0x80) {
        out = b0;
        return 1;
    }
    std::size_t len;
    char32_t value, min;
    if ((b0 & 0xE0) == 0xC0) {
        len = 2, value = b0 & 0x1F, min = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        len = 3, value = b0 & 0x0F, min = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        len = 4, value = b0 & 0x07, min = 0x10000;
    } else {
        return 0;
    }
    if (text.size() < len) return 0;
    for (std::size_t i = 1; i < len; ++i) {
        const auto b = static_cast<unsigned char>(text[i]);
        if (!is_continuation(b)) return 0;
        value = (value << 6) | (b & 0x3F);
    }
    // min refuses overlong forms: C0 80 decodes to 0, which is below 0x80. ED A0 80 gives D800, a
    // surrogate, and F4 90 80 80 gives 0x110000; both fail.
    if (value < min || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
    out = value;
    return len;
}

// Length of the scalar value that ends `text`, found by walking back over continuation bytes.
std::size_t last_scalar_length(std::string_view text, char32_t& out) {
    const std::size_t max = text.size() < 4 ? text.size() : 4;
    for (std::size_t len = 1; len <= max; ++len) {
        const auto b = static_cast<unsigned char>(text[text.size() - len]);
        // At the fourth byte back, or at the first byte of the text, the walk stops even on a
        // continuation byte and leaves decode to refuse it.
        if (is_continuation(b) && len < max) continue;
        // The decoded length must reach the end exactly: in "a\x80" the lead 'a' decodes as one
        // byte, not two, so the stray byte alone becomes one replacement.
        if (decode(text.substr(text.size() - len), out) == len) return len;
        break;
    }
    out = replacement_character;
    return 1;
}

}  // namespace

char32_t next_scalar(std::string_view& text) {
    char32_t c;
    std::size_t len = decode(text, c);
    if (len == 0) {
        c = replacement_character;
        len = 1;
    }
    text.remove_prefix(len);
    return c;
}

std::size_t scalar_count(std::string_view text) {
    std::size_t n = 0;
    while (!text.empty()) {
        next_scalar(text);
        ++n;
    }
    return n;
}

bool is_white_space(char32_t c) {
    // These are exactly the code points with Unicode's White_Space property.
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

std::string_view trim_white_space(std::string_view text) {
    while (!text.empty()) {
        std::string_view rest = text;
        if (!is_white_space(next_scalar(rest))) break;
        text = rest;
    }
    while (!text.empty()) {
        char32_t c;
        const std::size_t len = last_scalar_length(text, c);
        if (!is_white_space(c)) break;
        text.remove_suffix(len);
    }
    return text;
}

}  // namespace mvn::util
