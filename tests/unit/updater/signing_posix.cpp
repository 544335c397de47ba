/*
 * Generates a passwordless minisign key pair into the key's temporary directory when it is
 * constructed, and signs by writing the data to a file there and running the minisign tool on it.
 */
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "updater/signing.hpp"
#include "util/base64.hpp"

namespace mvn::test {

namespace {

void run(const std::string& command) {
    // Input comes from /dev/null so the tool cannot wait at a prompt, and its output is silenced;
    // a nonzero exit status throws.
    if (std::system((command + " </dev/null >/dev/null 2>&1").c_str()) != 0)
        throw std::runtime_error("failed: " + command);
}

// Wraps a path in single quotes so spaces in the temporary directory stay one shell argument.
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
    // The signature file is removed first so the text read afterwards comes only from this run.
    std::filesystem::remove(d / "package.minisig");
    run(std::string("minisign -S") + (legacy ? " -l" : "") + " -s " + quoted(d / "key.sec") + " -m " +
        quoted(d / "package") + " -t '" + std::string(trusted_comment) + "'");
    return read_text(d / "package.minisig");
}

std::string SigningKey::sign(std::span<const std::uint8_t> data, bool legacy, std::string_view trusted_comment) const {
    return util::base64_encode(sign_text(data, legacy, trusted_comment));
}

}  // namespace mvn::test
