// Minisign keys and signatures. The first byte picks what the rest is:
//   0: a package, checked against a real signature of a fixed package: it verifies exactly
//      when it is that package;
//   1: a signature file: if it verifies the fixed package, it is the real signature itself,
//      byte for byte (one form of a signature only: no S + L, no other comment);
//   2: a public key file: if the real signature verifies with it, it is the real key;
//   else: the rest as the base64 forms the manifest and the configuration carry.
#include "check.hpp"
#include "features/updater/minisign.hpp"
#include "util/base64.hpp"

namespace {

using namespace mvn::updater;

// Made once with the minisign tool (minisign -G -W; minisign -S -t ...); its secret key was
// thrown away.
constexpr std::string_view public_key_file =
    "untrusted comment: minisign public key D9CA65821344394B\n"
    "RWRLOUQTgmXK2XOr9fcYX2FgLGdag+u+p7K3zK68b7THsSmL1jo9hHZx\n";
constexpr std::string_view signature_file =
    "untrusted comment: signature from minisign secret key\n"
    "RURLOUQTgmXK2YPzUdavsPoqFxmiETDVA0eWZXeEgiGKaeG/gr/Ss8Wr0ekad5zIaPbZeCy4z3Ybj50194Hp4T4rItWi0tf2IwE=\n"
    "trusted comment: timestamp:1700000000\tfile:package\n"
    "k5IGf1FLdt5eRMneNSe0tNNzLNMYCpb/jomc6cK6reBrlHreVaPfHqkeOmjC5xh1vBaLE1iw3jYDZTe4jfZeDA==\n";
constexpr std::string_view package_text = "MZ the installer program\n";

std::span<const std::uint8_t> bytes(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

const MinisignPublicKey& real_key() {
    static const MinisignPublicKey key = *decode_public_key(mvn::util::base64_encode(public_key_file));
    return key;
}

const MinisignSignature& real_signature() {
    static const MinisignSignature signature = *decode_signature(mvn::util::base64_encode(signature_file));
    return signature;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FUZZ_CHECK(verify_signature(bytes(package_text), real_signature(), real_key()).has_value());
    if (size == 0) return 0;
    const std::string_view rest = as_text(data + 1, size - 1);
    switch (data[0]) {
        case 0:
            FUZZ_CHECK(verify_signature(bytes(rest), real_signature(), real_key()).has_value() == (rest == package_text));
            break;
        case 1: {
            const auto signature = decode_signature(mvn::util::base64_encode(rest));
            if (!signature || !verify_signature(bytes(package_text), *signature, real_key())) break;
            FUZZ_CHECK(signature->signature == real_signature().signature);
            FUZZ_CHECK(signature->global_signature == real_signature().global_signature);
            FUZZ_CHECK(signature->trusted_comment == real_signature().trusted_comment);
            FUZZ_CHECK(signature->key_id == real_signature().key_id);
            FUZZ_CHECK(signature->prehashed == real_signature().prehashed);
            break;
        }
        case 2: {
            const auto key = decode_public_key(mvn::util::base64_encode(rest));
            if (!key || !verify_signature(bytes(package_text), real_signature(), *key)) break;
            FUZZ_CHECK(key->key == real_key().key && key->key_id == real_key().key_id);
            break;
        }
        default:
            (void)decode_public_key(rest);
            if (const auto signature = decode_signature(rest))
                FUZZ_CHECK(!verify_signature(bytes(rest), *signature, real_key()) || rest == package_text);
            break;
    }
    return 0;
}
