/*
 * Decides containment by comparing normalized path components. A string prefix that is not a whole
 * folder therefore does not match, while a root written with a trailing separator still does.
 */
#include "features/updater/install_scope.hpp"

#include <algorithm>
#include <ranges>

namespace mvn::updater {
namespace {

bool same_component(const std::filesystem::path& a, const std::filesystem::path& b) {
    const std::u8string x = a.u8string(), y = b.u8string();
    // Only ASCII letters are folded; every other byte, UTF-8 sequences included, must match
    // exactly.
    const auto lower = [](char8_t c) { return c >= u8'A' && c <= u8'Z' ? char8_t(c - u8'A' + u8'a') : c; };
    return std::ranges::equal(x, y, [&](char8_t l, char8_t r) { return lower(l) == lower(r); });
}

// The path's components with "." and ".." resolved and an empty last one (a trailing
// separator) dropped.
std::vector<std::filesystem::path> components(const std::filesystem::path& path) {
    std::vector<std::filesystem::path> out;
    for (const auto& part : path.lexically_normal())
        if (!part.empty()) out.push_back(part);
    return out;
}

}  // namespace

bool inside_any_folder(const std::filesystem::path& program, std::span<const std::filesystem::path> roots) {
    // An empty or relative program path never counts as inside, whatever the roots are.
    if (program.empty() || !program.is_absolute()) return false;
    const auto inner = components(program);
    return std::ranges::any_of(roots, [&](const std::filesystem::path& root) {
        if (root.empty() || !root.is_absolute()) return false;
        const auto outer = components(root);
        return outer.size() < inner.size() &&
               std::ranges::equal(outer, inner | std::views::take(outer.size()), same_component);
    });
}

}  // namespace mvn::updater
