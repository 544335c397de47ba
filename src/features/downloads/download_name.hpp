#pragma once
// The names downloads are saved under: the name the response or link suggests, if it names a
// file inside the download folder, and never one that is taken (`name (1).ext`, `name (2).ext`).
#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace mvn::downloads {

// The suffix of a download while it is being written; renamed away when complete.
inline constexpr std::string_view partial_suffix = ".part";

// The suggested name as a file name of the folder, or why it is refused: empty, "." or "..",
// a path separator (/ or \), a drive or stream colon, a control character, more than 255
// bytes, or not UTF-8.
std::expected<std::string, std::string> checked_download_name(std::string_view suggested);

// "name (n).ext": the number goes before the last extension ("report (2).pdf"); a name whose
// only dot leads it (".profile") or that has none gets it at the end.
std::string numbered_name(std::string_view name, int n);

// The first of name, numbered_name(name, 1), 2, ... for which taken() is false for the name and
// for the name with the partial suffix.
std::string free_name(std::string_view name, const std::function<bool(const std::string&)>& taken);

}  // namespace mvn::downloads
