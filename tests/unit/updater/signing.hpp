#pragma once
// Real minisign keys and signatures for the updater's tests, made by the minisign tool in a
// temporary directory.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "updater/test_files.hpp"

namespace mvn::test {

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
