/*
 * Turns a second start's directory and arguments into one "|"-joined string and back, and reads
 * the current directory as UTF-8 text. decode_handover cuts the data at the first NUL, re-encodes
 * it through valid_utf8, which writes out each scalar util::next_scalar yields, and then splits it
 * at each bar. handover_directory uses the same round trip as a check: text that does not come
 * back byte for byte is refused.
 */
#include "features/deep_link/handover_payload.hpp"

#include <filesystem>
#include <system_error>

#include "util/utf8.hpp"

namespace mvn::deep_link {

namespace {

// Standard UTF-8 encoding chosen by range: U+00E9 is below 0x800, so it takes two bytes,
// 0xC0|(0xE9>>6) = 0xC3 and 0x80|(0xE9&0x3F) = 0xA9.
void append_utf8(std::string& out, char32_t c) {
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
}

// Consumes the text one scalar at a time; reserving the input size is exact when nothing is
// replaced.
std::string valid_utf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    while (!text.empty()) append_utf8(out, util::next_scalar(text));
    return out;
}

// Valid only when re-encoding leaves every byte as it was.
bool is_valid_utf8(std::string_view text) { return valid_utf8(text) == text; }

}  // namespace

std::string encode_handover(std::string_view directory, const std::vector<std::string>& args) {
    std::string data(directory);
    for (const auto& arg : args) {
        data += '|';
        data += arg;
    }
    return data;
}

Handover decode_handover(std::string_view data) {
    // Anything after a NUL is dropped; with no NUL, find gives npos and substr keeps everything.
    data = data.substr(0, data.find('\0'));
    const std::string text = valid_utf8(data);
    Handover handover;
    std::size_t start = 0;
    // With no bar the whole text is the directory and args stays empty; "d|" gives directory "d"
    // and args {""}, because the loop pushes the empty piece after the last bar.
    std::size_t bar = text.find('|');
    handover.directory = text.substr(0, bar);
    while (bar != std::string::npos) {
        start = bar + 1;
        bar = text.find('|', start);
        handover.args.push_back(text.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
    }
    return handover;
}

std::string handover_directory() {
    std::error_code ec;
    const auto dir = std::filesystem::current_path(ec);
    // An unreadable directory yields empty text rather than an error.
    if (ec) return {};
    try {
        const auto bytes = dir.u8string();  // converts on Windows, where it may throw
        const std::string text(bytes.begin(), bytes.end());
        return is_valid_utf8(text) ? text : std::string();
    } catch (const std::exception&) {
        return {};
    }
}

}  // namespace mvn::deep_link
