/*
 * Formats diagnostics as single prefixed lines and writes each one to standard error with one
 * fwrite, then flushes.
 */
#include "util/diagnostic.hpp"

#include <cstdio>

namespace mvn::util {

std::string diagnostic_line(std::string_view text) {
    std::string line(diagnostic_prefix);
    line.reserve(line.size() + text.size() + 1);
    // Each CR and each LF becomes a space, so "a\r\nb" gives "a  b".
    for (char c : text) line += (c == '\n' || c == '\r') ? ' ' : c;
    return line;
}

void write_diagnostic(std::string_view text) {
    const std::string line = diagnostic_line(text) + '\n';
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

}  // namespace mvn::util
