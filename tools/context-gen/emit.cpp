/*
 * Writes bytes as C++ source: cpp_string as one quoted literal whose escapes reproduce each byte
 * exactly, and cpp_bytes as the hex body of an array initialiser.
 */
#include "emit.hpp"

#include <cstdio>

namespace context_gen {

std::string cpp_string(std::string_view bytes) {
    std::string out = "\"";
    for (unsigned char c : bytes) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += char(c);
        } else if (c == '?') {
            out += "\\?";  // no trigraphs, ever
        } else if (c >= 0x20 && c < 0x7f) {
            out += char(c);
        } else {
            char esc[5];
            std::snprintf(esc, sizeof esc, "\\%03o", c);
            out += esc;
        }
        // After a newline byte, already written as \012, the literal is closed and reopened on the
        // next line; adjacent literals join back into one.
        if (c == '\n') out += "\"\n\"";
    }
    out += '"';
    return out;
}

std::string cpp_bytes(std::span<const std::uint8_t> bytes) {
    std::string out;
    out.reserve(bytes.size() * 5);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        char hex[6];
        std::snprintf(hex, sizeof hex, "0x%02x,", bytes[i]);
        out += hex;
        if (i % 24 == 23) out += '\n';
    }
    return out;
}

}  // namespace context_gen
