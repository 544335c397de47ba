/*
 * Checks a suggested download name and finds an unused variant of it. checked_download_name
 * refuses names in a fixed order: empty, dot names, separators and control bytes, length, then
 * UTF-8. free_name tries the name, then numbered_name(name, 1), 2 and so on, until neither the
 * name nor its .part file is taken.
 */
#include "features/downloads/download_name.hpp"

#include "util/utf8.hpp"

namespace mvn::downloads {

namespace {
// A count of bytes, not characters.
constexpr std::size_t max_name_bytes = 255;

bool well_formed_utf8(std::string_view text) {
    while (!text.empty()) {
        const std::string_view before = text;
        const char32_t c = util::next_scalar(text);
        // U+FFFD stands for an ill-formed byte, unless it was written out as itself.
        if (c == util::replacement_character && !before.starts_with("\xEF\xBF\xBD")) return false;
    }
    return true;
}
}  // namespace

std::expected<std::string, std::string> checked_download_name(std::string_view suggested) {
    if (suggested.empty()) return std::unexpected("the download has no file name");
    if (suggested == "." || suggested == "..") return std::unexpected("the file name leaves the download folder");
    for (unsigned char c : suggested) {
        // Checked byte by byte; the bytes of multibyte UTF-8 are at least 0x80 and pass these
        // tests.
        if (c == '/' || c == '\\' || c == ':') return std::unexpected("the file name leaves the download folder");
        if (c < 0x20 || c == 0x7f) return std::unexpected("the file name holds a control character");
    }
    if (suggested.size() > max_name_bytes) return std::unexpected("the file name is too long");
    if (!well_formed_utf8(suggested)) return std::unexpected("the file name is not UTF-8");
    return std::string(suggested);
}

std::string numbered_name(std::string_view name, int n) {
    const std::string number = " (" + std::to_string(n) + ")";
    const auto dot = name.rfind('.');
    // A leading dot is not an extension: ".profile" with 1 gives ".profile (1)", and "a.tar.gz"
    // with 2 gives "a.tar (2).gz".
    if (dot == std::string_view::npos || dot == 0) return std::string(name) + number;
    return std::string(name.substr(0, dot)) + number + std::string(name.substr(dot));
}

std::string free_name(std::string_view name, const std::function<bool(const std::string&)>& taken) {
    auto is_free = [&](const std::string& candidate) {
        return !taken(candidate) && !taken(candidate + std::string(partial_suffix));
    };
    std::string candidate(name);
    // n has no upper bound; the loop ends only when taken reports both forms free.
    for (int n = 1; !is_free(candidate); ++n) candidate = numbered_name(name, n);
    return candidate;
}

}  // namespace mvn::downloads
