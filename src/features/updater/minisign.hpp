#pragma once
// minisign signatures (https://jedisct1.github.io/minisign/): Ed25519 over the file's
// BLAKE2b-512 hash ("ED", the default) or over the file itself ("Ed", legacy), plus a global
// signature over the signature and the trusted comment. Verified with libgcrypt.
#include <array>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>

namespace mvn::updater {

using KeyId = std::array<std::uint8_t, 8>;

struct MinisignPublicKey {
    KeyId key_id;
    std::array<std::uint8_t, 32> key;
};

struct MinisignSignature {
    bool prehashed = true;
    KeyId key_id;
    std::array<std::uint8_t, 64> signature;
    std::string trusted_comment;  // the text after "trusted comment: "
    std::array<std::uint8_t, 64> global_signature;
};

// The key id as minisign prints it: 16 upper-case hex digits.
std::string key_id_text(const KeyId& id);

// Both take the base64 encoding of the whole file text, as the configuration and the manifest
// carry them.
std::expected<MinisignPublicKey, std::string> decode_public_key(std::string_view base64_file);
std::expected<MinisignSignature, std::string> decode_signature(std::string_view base64_file);

std::expected<void, std::string> verify_signature(std::span<const std::uint8_t> data, const MinisignSignature& signature,
                                                  const MinisignPublicKey& key);

}  // namespace mvn::updater
