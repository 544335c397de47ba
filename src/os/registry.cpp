/*
 * Converts between UTF-8 strings and the byte form of text registry values, which is UTF-16 code
 * units stored little-endian and ended by a null unit. reg_sz_bytes encodes and reg_sz wraps those
 * bytes as a text value. reg_sz_text decodes, stopping at the first null unit and turning unpaired
 * surrogates into U+FFFD.
 */
#include "os/registry.hpp"

#include <string>
#include <vector>

#include "util/utf8.hpp"

namespace mvn::os {

std::vector<std::uint8_t> reg_sz_bytes(const std::string& utf8) {
    std::vector<std::uint8_t> out;
    // Each UTF-8 byte yields at most one UTF-16 unit (two bytes), so twice the input size plus two
    // bytes for the terminator is enough.
    out.reserve(utf8.size() * 2 + 2);
    auto unit = [&out](char16_t u) {
        out.push_back(std::uint8_t(u & 0xFF));
        out.push_back(std::uint8_t(u >> 8));
    };
    std::string_view rest = utf8;
    while (!rest.empty()) {
        const char32_t c = util::next_scalar(rest);
        if (c < 0x10000) {
            unit(char16_t(c));
        } else {
            // A scalar above U+FFFF becomes a surrogate pair; for example U+1F600 minus 0x10000 is
            // 0xF600, which gives 0xD83D and then 0xDE00.
            unit(char16_t(0xD800 + ((c - 0x10000) >> 10)));
            unit(char16_t(0xDC00 + ((c - 0x10000) & 0x3FF)));
        }
    }
    unit(0);
    return out;
}

RegValue reg_sz(const std::string& utf8) { return RegValue{RegType::sz, reg_sz_bytes(utf8)}; }

std::string reg_sz_text(const std::vector<std::uint8_t>& bytes) {
    std::u16string units;
    // An odd trailing byte is ignored, and data without a null unit is read to its end.
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        const char16_t u = char16_t(bytes[i] | (bytes[i + 1] << 8));
        if (u == 0) break;
        units.push_back(u);
    }
    std::string out;
    const auto put = [&out](char32_t c) {
        if (c < 0x80) {
            out += char(c);
        } else if (c < 0x800) {
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += char(0xE0 | (c >> 12));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        } else {
            out += char(0xF0 | (c >> 18));
            out += char(0x80 | ((c >> 12) & 0x3F));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
    };
    for (std::size_t i = 0; i < units.size(); ++i) {
        const char16_t u = units[i];
        // A high surrogate combines only when the very next unit is a low one, so 0xD83D followed
        // by 0xDE00 gives back U+1F600.
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
            put(0x10000 + ((char32_t(u) - 0xD800) << 10) + (char32_t(units[i + 1]) - 0xDC00));
            ++i;
        } else if (u >= 0xD800 && u <= 0xDFFF) {
            put(0xFFFD);
        } else {
            put(u);
        }
    }
    return out;
}

}  // namespace mvn::os
