#pragma once
// Argument decoding of the command channel: the page's argument object against a command's
// declared members, before the body runs.
#include <string_view>
#include <vector>

#include "webshell/command.hpp"

namespace mvn::webshell {

// An object with exactly the declared members (optional ones null when absent); members the
// command does not declare are dropped. The error names the member and what was wrong.
std::expected<Json, std::string> decode_args(std::string_view command, const std::vector<Arg>& declared,
                                             const Json& given);

}  // namespace mvn::webshell
