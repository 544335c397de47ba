#include <stdlib.h>

#include <fstream>
#include <iterator>
#include <stdexcept>

#include "updater/signing.hpp"
#include "util/base64.hpp"

namespace mvn::test {

namespace {

const std::filesystem::path& base_temp_dir() {
    static const std::filesystem::path base = std::filesystem::temp_directory_path();
    return base;
}
// Taken before any test can change TMPDIR.
[[maybe_unused]] const auto& base_at_start = base_temp_dir();

}  // namespace

TempDir::TempDir() {
    std::string pattern = (base_temp_dir() / "mvn-test-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

std::string read_text(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_bytes(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::vector<std::uint8_t> bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

namespace {

void run(const std::string& command) {
    if (std::system((command + " </dev/null >/dev/null 2>&1").c_str()) != 0)
        throw std::runtime_error("failed: " + command);
}

std::string quoted(const std::filesystem::path& p) { return "'" + p.string() + "'"; }

}  // namespace

SigningKey::SigningKey() {
    const auto& d = dir_.path();
    run("minisign -G -W -p " + quoted(d / "key.pub") + " -s " + quoted(d / "key.sec"));
    pubkey_ = util::base64_encode(read_text(d / "key.pub"));
}

std::string SigningKey::sign_text(std::span<const std::uint8_t> data, bool legacy, std::string_view trusted_comment) const {
    const auto& d = dir_.path();
    write_bytes(d / "package", data);
    std::filesystem::remove(d / "package.minisig");
    run(std::string("minisign -S") + (legacy ? " -l" : "") + " -s " + quoted(d / "key.sec") + " -m " +
        quoted(d / "package") + " -t '" + std::string(trusted_comment) + "'");
    return read_text(d / "package.minisig");
}

std::string SigningKey::sign(std::span<const std::uint8_t> data, bool legacy, std::string_view trusted_comment) const {
    return util::base64_encode(sign_text(data, legacy, trusted_comment));
}

}  // namespace mvn::test
