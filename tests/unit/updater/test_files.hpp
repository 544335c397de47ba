#pragma once
// Files for the updater's tests: temporary directories, the system's temporary directory
// pointed elsewhere, and zip archives made on the spot.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace mvn::test {

// A new directory under the temporary directory the process started with (tests point the
// system's temporary directory elsewhere for the code under test).
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// While it lives, the system's temporary directory (TMPDIR; TMP and TEMP on Windows) is a
// fresh empty one, so a test sees everything the code under test leaves there.
class TempDirOverride {
public:
    TempDirOverride();
    ~TempDirOverride();
    TempDirOverride(const TempDirOverride&) = delete;
    TempDirOverride& operator=(const TempDirOverride&) = delete;
    const std::filesystem::path& path() const { return dir_.path(); }
    bool is_empty() const { return std::filesystem::is_empty(dir_.path()); }

private:
    TempDir dir_;
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// The environment, a platform file each.
std::vector<std::string> temp_dir_variables();
std::optional<std::string> get_env(const std::string& name);
void set_env(const std::string& name, const std::optional<std::string>& value);

std::string read_text(const std::filesystem::path& path);
void write_bytes(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);
std::vector<std::uint8_t> bytes_of(std::string_view text);

struct ZipEntry {
    std::string name;  // ends with "/" for a directory
    std::string data;
    bool deflate = true;
};
// A zip archive with the entries in this order (deflated or stored, UTF-8 names).
std::vector<std::uint8_t> make_zip(const std::vector<ZipEntry>& entries);

}  // namespace mvn::test
