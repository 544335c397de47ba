// Signatures made by the real minisign tool.
#include <gtest/gtest.h>

#include "features/updater/minisign.hpp"
#include "updater/signing.hpp"
#include "util/base64.hpp"

namespace {

using namespace mvn::updater;
using mvn::test::bytes_of;
using mvn::test::SigningKey;
using mvn::util::base64_encode;

const SigningKey& key() {
    static const SigningKey k;
    return k;
}

std::expected<void, std::string> verify_b64(std::span<const std::uint8_t> data, const std::string& sig, const std::string& pub) {
    const auto s = decode_signature(sig);
    if (!s) return std::unexpected(s.error());
    const auto k = decode_public_key(pub);
    if (!k) return std::unexpected(k.error());
    return verify_signature(data, *s, *k);
}

// Replaces line `index` (0-based) of a signature file text.
std::string with_line(const std::string& text, std::size_t index, const std::string& line) {
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < text.size();) {
        const auto end = text.find('\n', at);
        lines.push_back(text.substr(at, end - at));
        at = end == std::string::npos ? text.size() : end + 1;
    }
    lines.at(index) = line;
    std::string out;
    for (const auto& l : lines) out += l + "\n";
    return out;
}

TEST(Minisign, VerifiesBothAlgorithms) {
    const auto package = bytes_of("MZ the installer program\n");
    for (bool legacy : {false, true}) {
        const auto sig = key().sign(package, legacy);
        const auto decoded = decode_signature(sig);
        ASSERT_TRUE(decoded) << decoded.error();
        EXPECT_EQ(decoded->prehashed, !legacy);
        EXPECT_EQ(decoded->trusted_comment, "timestamp:1700000000\tfile:package");
        const auto ok = verify_b64(package, sig, key().pubkey());
        EXPECT_TRUE(ok) << (legacy ? "legacy: " : "prehashed: ") << ok.error();
    }
    // The empty package is a package too.
    EXPECT_TRUE(verify_b64({}, key().sign({}), key().pubkey()));
}

TEST(Minisign, KeyIdIsTheOneMinisignPrints) {
    const auto pub = mvn::util::base64_decode(key().pubkey());
    const std::string text(pub->begin(), pub->end());
    const auto k = decode_public_key(key().pubkey());
    ASSERT_TRUE(k);
    // minisign prints the id as a number, without leading zeros.
    const std::string printed = text.substr(0, text.find('\n')).substr(text.rfind(' ', text.find('\n')) + 1);
    const std::string ours = key_id_text(k->key_id);
    EXPECT_EQ(ours.size(), 16u);
    EXPECT_EQ(std::string(16 - printed.size(), '0') + printed, ours);
}

TEST(Minisign, RefusesWhatDoesNotVerify) {
    const auto package = bytes_of("MZ the installer program\n");
    for (bool legacy : {false, true}) {
        SCOPED_TRACE(legacy ? "legacy" : "prehashed");
        const std::string text = key().sign_text(package, legacy);
        const std::string sig = base64_encode(text);

        auto changed = package;
        changed.back() ^= 1;
        EXPECT_FALSE(verify_b64(changed, sig, key().pubkey())) << "package changed after signing";

        const SigningKey other;
        const auto by_other = verify_b64(package, other.sign(package, legacy), key().pubkey());
        ASSERT_FALSE(by_other);
        EXPECT_NE(by_other.error().find("key"), std::string::npos) << by_other.error();

        // A valid signature of the other key, relabelled with the trusted key's id.
        auto forged = *decode_signature(other.sign(package, legacy));
        forged.key_id = decode_public_key(key().pubkey())->key_id;
        EXPECT_FALSE(verify_signature(package, forged, *decode_public_key(key().pubkey())));

        // The trusted comment is covered by the global signature.
        const std::string new_comment = with_line(text, 2, "trusted comment: timestamp:1700000000\tfile:other");
        EXPECT_FALSE(verify_b64(package, base64_encode(new_comment), key().pubkey()));

        // A corrupted global signature.
        auto decoded = *decode_signature(sig);
        decoded.global_signature[5] ^= 0x40;
        EXPECT_FALSE(verify_signature(package, decoded, *decode_public_key(key().pubkey())));
    }
}

TEST(Minisign, RefusesUndecodableKeysAndSignatures) {
    const auto package = bytes_of("MZ");
    const std::string text = key().sign_text(package);
    const auto pub_bytes = *mvn::util::base64_decode(key().pubkey());
    const std::string pub_text(pub_bytes.begin(), pub_bytes.end());
    const auto pub_line = pub_text.substr(pub_text.find('\n') + 1, 56);
    const std::string bad_keys[] = {
        "",
        "not base64!",
        key().pubkey().substr(1),
        base64_encode(pub_line),                                        // the key line alone
        base64_encode("untrusted comment: k\nRWQ=\n"),                  // too short
        base64_encode("untrusted comment: k\n" + pub_line.substr(0, pub_line.size() - 1) + "\n"),
        base64_encode("untrusted comment: k\n" + base64_encode(std::string("Xd") + std::string(40, 'k')) + "\n"),
    };
    for (const auto& k : bad_keys) EXPECT_FALSE(decode_public_key(k)) << k;

    const std::string bad_signatures[] = {
        "",
        "%%%%",
        base64_encode(text).substr(4),
        base64_encode(with_line(text, 0, "comment: no prefix")),
        base64_encode(with_line(text, 2, "timestamp without the prefix")),
        base64_encode(with_line(text, 1, "RWQ=")),
        base64_encode(with_line(text, 3, "AAAA")),
        base64_encode(with_line(text, 1, base64_encode(std::string("Xd") + std::string(72, 's')))),
        base64_encode(text.substr(0, text.rfind("trusted comment:"))),  // the last two lines missing
    };
    for (const auto& s : bad_signatures) EXPECT_FALSE(decode_signature(s)) << s;
}

// S + L (the group order) verifies in the Ed25519 equation as S does: a second form of a valid
// signature that minisign itself refuses. Each of the two signatures is refused in that form.
TEST(Minisign, RefusesASignatureWhoseSIsNotBelowTheGroupOrder) {
    constexpr std::array<std::uint8_t, 32> order = {
        0xed, 0xd3, 0xf5, 0x5c, 0x1a, 0x63, 0x12, 0x58, 0xd6, 0x9c, 0xf7, 0xa2, 0xde, 0xf9, 0xde, 0x14,
        0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x10};
    auto add_order = [&](std::span<std::uint8_t, 64> signature) {
        unsigned carry = 0;
        for (std::size_t i = 0; i < 32; ++i) {
            const unsigned sum = signature[32 + i] + order[i] + carry;
            signature[32 + i] = static_cast<std::uint8_t>(sum);
            carry = sum >> 8;
        }
    };
    const auto package = bytes_of("MZ the installer program\n");
    const auto pub = *decode_public_key(key().pubkey());
    for (bool legacy : {false, true}) {
        SCOPED_TRACE(legacy ? "legacy" : "prehashed");
        const auto valid = *decode_signature(key().sign(package, legacy));
        ASSERT_TRUE(verify_signature(package, valid, pub));
        auto file_sig = valid;
        add_order(file_sig.signature);
        // (The global signature covers the file signature's bytes, so this one is refused twice
        // over; the global signature's S + L is the form that verified before.)
        EXPECT_FALSE(verify_signature(package, file_sig, pub));
        auto global_sig = valid;
        add_order(global_sig.global_signature);
        EXPECT_FALSE(verify_signature(package, global_sig, pub));
    }
}

}  // namespace
