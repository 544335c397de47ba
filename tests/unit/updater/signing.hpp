#pragma once
// Real minisign keys and signatures for the updater's tests, made by the minisign tool in a
// temporary directory.
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace mvn::test {

// A new directory under the temporary directory the process started with (tests may point
// TMPDIR elsewhere for the code under test).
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

std::string read_text(const std::filesystem::path& path);
void write_bytes(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);
std::vector<std::uint8_t> bytes_of(std::string_view text);

// A key pair without a password (minisign -G -W).
class SigningKey {
public:
    SigningKey();
    // The configuration's form: base64 of the public-key file.
    const std::string& pubkey() const { return pubkey_; }
    // The manifest's form: base64 of the signature file; legacy signs the data itself (-l).
    std::string sign(std::span<const std::uint8_t> data, bool legacy = false,
                     std::string_view trusted_comment = "timestamp:1700000000\tfile:package") const;
    // The raw signature file text, for tests that change it.
    std::string sign_text(std::span<const std::uint8_t> data, bool legacy = false,
                          std::string_view trusted_comment = "timestamp:1700000000\tfile:package") const;

private:
    TempDir dir_;
    std::string pubkey_;
};

}  // namespace mvn::test
