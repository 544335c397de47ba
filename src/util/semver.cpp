/*
 * Parses and orders semantic versions. parse_semver takes the build metadata off at the first '+',
 * then the pre-release at the first '-' of what is left, and only then reads the three numbers, so
 * a hyphen inside an identifier stays part of it. The ordering compares the numbers, then the
 * pre-release identifiers, then the build identifiers, the last two through compare_identifiers.
 * to_string writes the parts back in the same '-' and '+' layout.
 */
#include "util/semver.hpp"

#include <charconv>
#include <tuple>

namespace mvn::util {
namespace {

bool is_digits(std::string_view s) {
    if (s.empty()) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

bool is_identifier_char(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}

std::expected<std::uint64_t, std::string> parse_number(std::string_view s, std::string_view what) {
    if (!is_digits(s)) return std::unexpected("invalid " + std::string(what) + " number");
    // Rejects "01" but keeps "0" itself, because the check needs at least two digits.
    if (s.size() > 1 && s[0] == '0') return std::unexpected(std::string(what) + " number has a leading zero");
    std::uint64_t value = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    // The text is all digits by now, so the only failure left is a value past the uint64 range,
    // such as twenty digits beginning with 2.
    if (ec != std::errc{} || end != s.data() + s.size()) return std::unexpected(std::string(what) + " number is too large");
    return value;
}

// Splits at '.', checking every identifier; numeric pre-release identifiers have no leading zeros.
std::expected<std::vector<std::string>, std::string> parse_identifiers(std::string_view s, bool pre) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (true) {
        std::size_t dot = s.find('.', start);
        std::string_view id = s.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
        // Catches a trailing separator ("1.0.0-") and two dots in a row ("1.0.0-a..b").
        if (id.empty()) return std::unexpected(std::string(pre ? "pre-release" : "build") + " identifier is empty");
        for (char c : id)
            if (!is_identifier_char(c)) return std::unexpected("invalid character in version identifier");
        // Only pre-release identifiers refuse leading zeros; build metadata such as "+001" is
        // accepted.
        if (pre && is_digits(id) && id.size() > 1 && id[0] == '0')
            return std::unexpected("numeric pre-release identifier has a leading zero");
        out.emplace_back(id);
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    return out;
}

}  // namespace

std::expected<SemVer, std::string> parse_semver(std::string_view text) {
    SemVer v;
    std::string_view core = text;
    if (auto plus = core.find('+'); plus != std::string_view::npos) {
        auto build = parse_identifiers(core.substr(plus + 1), false);
        if (!build) return std::unexpected(build.error());
        v.build = std::move(*build);
        core = core.substr(0, plus);
    }
    // The '-' is looked for only before the '+', so "1.0.0+a-b" has build ["a-b"] and no
    // pre-release, and "1.0.0-x-y" has pre ["x-y"].
    if (auto dash = core.find('-'); dash != std::string_view::npos) {
        auto pre = parse_identifiers(core.substr(dash + 1), true);
        if (!pre) return std::unexpected(pre.error());
        v.pre = std::move(*pre);
        core = core.substr(0, dash);
    }
    std::uint64_t* parts[] = {&v.major, &v.minor, &v.patch};
    const char* names[] = {"major", "minor", "patch"};
    std::size_t start = 0;
    for (int i = 0; i < 3; ++i) {
        std::size_t dot = core.find('.', start);
        if ((i < 2) == (dot == std::string_view::npos))
            return std::unexpected("expected MAJOR.MINOR.PATCH in \"" + std::string(text) + "\"");
        auto n = parse_number(core.substr(start, i < 2 ? dot - start : std::string_view::npos), names[i]);
        if (!n) return std::unexpected(n.error() + " in \"" + std::string(text) + "\"");
        *parts[i] = *n;
        start = dot + 1;
    }
    return v;
}

namespace {

// Numeric identifiers compare by value (as digit strings, so any length works), and sort
// below alphanumeric ones; the rest compare as ASCII text.
std::strong_ordering compare_identifier(std::string_view a, std::string_view b) {
    const bool a_num = is_digits(a), b_num = is_digits(b);
    if (a_num && b_num) {
        auto strip = [](std::string_view s) {
            const auto first = s.find_first_not_of('0');
            return first == std::string_view::npos ? std::string_view{} : s.substr(first);
        };
        const auto sa = strip(a), sb = strip(b);
        // Once leading zeros are stripped, the longer digit string is the larger number: "10"
        // beats "9" without any conversion, and "0" strips to empty.
        if (auto c = sa.size() <=> sb.size(); c != 0) return c;
        if (auto c = sa <=> sb; c != 0) return c;
        return a <=> b;  // equal values with different leading zeros (build metadata only)
    }
    if (a_num != b_num) return a_num ? std::strong_ordering::less : std::strong_ordering::greater;
    return a <=> b;
}

std::strong_ordering compare_identifiers(const std::vector<std::string>& a, const std::vector<std::string>& b) {
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i)
        if (auto c = compare_identifier(a[i], b[i]); c != 0) return c;
    // When one list is a prefix of the other, the shorter one sorts first: ["alpha"] < ["alpha",
    // "1"], and an empty build list sorts below any non-empty one.
    return a.size() <=> b.size();
}

}  // namespace

std::strong_ordering operator<=>(const SemVer& a, const SemVer& b) {
    if (auto c = std::tie(a.major, a.minor, a.patch) <=> std::tie(b.major, b.minor, b.patch); c != 0) return c;
    // A pre-release sorts below its release.
    if (a.pre.empty() != b.pre.empty()) return a.pre.empty() ? std::strong_ordering::greater : std::strong_ordering::less;
    if (auto c = compare_identifiers(a.pre, b.pre); c != 0) return c;
    return compare_identifiers(a.build, b.build);
}

std::string SemVer::to_string() const {
    std::string s = std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
    // join writes nothing for an empty list, so a plain release comes out as "1.2.3".
    auto join = [&s](char lead, const std::vector<std::string>& ids) {
        if (ids.empty()) return;
        s += lead;
        for (std::size_t i = 0; i < ids.size(); ++i) {
            if (i) s += '.';
            s += ids[i];
        }
    };
    join('-', pre);
    join('+', build);
    return s;
}

}  // namespace mvn::util
