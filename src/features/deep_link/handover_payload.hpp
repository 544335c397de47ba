#pragma once
// What a second start hands to the running shell: its current directory and its argument list,
// as UTF-8 text "<directory>|<arg0>|<arg1>..." (the instance guard adds the terminating NUL).
#include <string>
#include <string_view>
#include <vector>

namespace mvn::deep_link {

struct Handover {
    std::string directory;           // empty when it could not be read or was not valid UTF-8
    std::vector<std::string> args;  // the program path first
};

std::string encode_handover(std::string_view directory, const std::vector<std::string>& args);
// Reads up to the first NUL, replaces invalid UTF-8 with U+FFFD and splits at every "|": an
// argument that contained "|" arrives as several.
Handover decode_handover(std::string_view data);

// This process's current directory as handover text; empty when unreadable or not valid UTF-8.
std::string handover_directory();

}  // namespace mvn::deep_link
