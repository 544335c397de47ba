#include "os/registry.hpp"

#include "util/utf8.hpp"

namespace mvn::os {

std::vector<std::uint8_t> reg_sz_bytes(const std::string& utf8) {
    std::vector<std::uint8_t> out;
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
            unit(char16_t(0xD800 + ((c - 0x10000) >> 10)));
            unit(char16_t(0xDC00 + ((c - 0x10000) & 0x3FF)));
        }
    }
    unit(0);
    return out;
}

RegValue reg_sz(const std::string& utf8) { return RegValue{RegType::sz, reg_sz_bytes(utf8)}; }

}  // namespace mvn::os
