#pragma once
// The shell's diagnostics: single lines on standard error, each starting with one prefix, so
// that they can be told from anything a library prints and read one per line.
#include <string>
#include <string_view>

namespace mvn::util {

inline constexpr std::string_view diagnostic_prefix = "[shell] ";

// The line for a diagnostic, without its line end: the prefix, then the text with every line
// break turned into a space.
std::string diagnostic_line(std::string_view text);

// Writes diagnostic_line(text) and its line end to standard error in one write, flushed.
void write_diagnostic(std::string_view text);

}  // namespace mvn::util
