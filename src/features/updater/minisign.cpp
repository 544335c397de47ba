/*
 * Parses minisign public-key and signature files, each delivered as base64 of the whole file text,
 * and verifies a package against them with libgcrypt's Ed25519. Decoding splits the text into
 * lines, decodes fixed-size base64 lines whose first two bytes name the algorithm, and copies the
 * key id and key or signature out at fixed offsets. verify_signature first requires matching key
 * ids, then checks the file signature (over a BLAKE2b-512 digest or over the raw data), then the
 * global signature over the signature plus the trusted comment. libgcrypt is initialised once per
 * process before its first use.
 */
#include "features/updater/minisign.hpp"

#include <gcrypt.h>

#include <array>
#include <climits>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "util/base64.hpp"

namespace mvn::updater {
namespace {

constexpr std::string_view untrusted_prefix = "untrusted comment: ";
constexpr std::string_view trusted_prefix = "trusted comment: ";

// The lines of a text, without their "\n" or "\r\n" ends.
std::vector<std::string_view> lines_of(std::string_view text) {
    std::vector<std::string_view> lines;
    // "a\n\nb\n" yields "a", "" and "b": empty lines inside are kept, but a final line end adds no
    // trailing empty line.
    while (!text.empty()) {
        const auto end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (line.ends_with('\r')) line.remove_suffix(1);
        lines.push_back(line);
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

std::expected<std::string, std::string> decode_text(std::string_view base64_file, std::string_view what) {
    auto bytes = util::base64_decode(base64_file);
    if (!bytes) return std::unexpected(std::string(what) + " is not valid base64");
    return std::string(bytes->begin(), bytes->end());
}

// One base64 line of a minisign file, which must decode to exactly `size` bytes.
std::expected<std::vector<std::uint8_t>, std::string> decode_line(std::string_view line, std::size_t size,
                                                                  std::string_view what) {
    auto bytes = util::base64_decode(line);
    // A wrong length is reported as malformed, the same as bad base64.
    if (!bytes || bytes->size() != size) return std::unexpected("malformed " + std::string(what));
    return *bytes;
}

void init_gcrypt() {
    static std::once_flag once;
    // call_once keeps concurrent first verifications from initialising libgcrypt twice.
    std::call_once(once, [] {
        // Another library of the process may have initialised it already.
        if (gcry_control(GCRYCTL_INITIALIZATION_FINISHED_P)) return;
        gcry_check_version(nullptr);
        // Secure memory is turned off: only public keys and signatures pass through libgcrypt
        // here.
        gcry_control(GCRYCTL_DISABLE_SECMEM, 0);
        gcry_control(GCRYCTL_INITIALIZATION_FINISHED, 0);
    });
}

struct SexpDeleter {
    void operator()(gcry_sexp_t s) const { gcry_sexp_release(s); }
};
using Sexp = std::unique_ptr<gcry_sexp, SexpDeleter>;

// The group order L = 2^252 + 27742317777372353535851937790883648493, little-endian.
constexpr std::array<std::uint8_t, 32> group_order = {
    0xed, 0xd3, 0xf5, 0x5c, 0x1a, 0x63, 0x12, 0x58, 0xd6, 0x9c, 0xf7, 0xa2, 0xde, 0xf9, 0xde, 0x14,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10};

// A signature's S (its second half, little-endian) must be below L (RFC 8032, 5.1.7): S + L
// verifies as well, and a verifier accepts one form of a signature only.
bool s_is_canonical(std::span<const std::uint8_t, 64> signature) {
    // Compares from the most significant byte (index 31) down; the first differing byte decides,
    // so S is accepted only when strictly below L.
    for (std::size_t i = 32; i-- > 0;) {
        if (signature[32 + i] != group_order[i]) return signature[32 + i] < group_order[i];
    }
    return false;  // S == L
}

// Pure Ed25519 (RFC 8032) over `message`.
bool ed25519_verify(std::span<const std::uint8_t> message, std::span<const std::uint8_t, 64> signature,
                    const std::array<std::uint8_t, 32>& key) {
    // Checked before any libgcrypt work, so a non-canonical signature is refused without building
    // S-expressions.
    if (!s_is_canonical(signature)) return false;
    init_gcrypt();
    if (message.size() > static_cast<std::size_t>(INT_MAX)) return false;  // gcry_sexp_build takes an int length
    // `raw` is reused for each build; each result is handed to its own Sexp at once, so every
    // built expression is released on any later return.
    gcry_sexp_t raw = nullptr;
    if (gcry_sexp_build(&raw, nullptr, "(public-key (ecc (curve Ed25519) (flags eddsa) (q %b)))", 32, key.data()))
        return false;
    const Sexp key_sexp(raw);
    if (gcry_sexp_build(&raw, nullptr, "(sig-val (eddsa (r %b) (s %b)))", 32, signature.data(), 32,
                        signature.data() + 32))
        return false;
    const Sexp sig_sexp(raw);
    if (gcry_sexp_build(&raw, nullptr, "(data (flags eddsa) (hash-algo sha512) (value %b))",
                        static_cast<int>(message.size()), message.data()))
        return false;
    const Sexp data_sexp(raw);
    return gcry_pk_verify(sig_sexp.get(), data_sexp.get(), key_sexp.get()) == 0;
}

}  // namespace

std::string key_id_text(const KeyId& id) {
    // minisign stores the id little-endian and prints it as a 64-bit number.
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    // Bytes are emitted last to first: an id ending in 0xAB starts its text with "AB".
    for (std::size_t i = id.size(); i-- > 0;) {
        out += hex[id[i] >> 4];
        out += hex[id[i] & 15];
    }
    return out;
}

std::expected<MinisignPublicKey, std::string> decode_public_key(std::string_view base64_file) {
    auto text = decode_text(base64_file, "the public key");
    if (!text) return std::unexpected(text.error());
    const auto lines = lines_of(*text);
    // An untrusted comment, then the key line.
    if (lines.size() < 2) return std::unexpected("the public key is not a minisign public key");
    // 42 bytes: two algorithm bytes, the 8-byte key id at offset 2 and the 32-byte key at offset
    // 10.
    auto bytes = decode_line(lines[1], 42, "public key");
    if (!bytes) return std::unexpected(bytes.error());
    if ((*bytes)[0] != 'E' || (*bytes)[1] != 'd') return std::unexpected("unsupported public key algorithm");
    MinisignPublicKey key;
    std::memcpy(key.key_id.data(), bytes->data() + 2, 8);
    std::memcpy(key.key.data(), bytes->data() + 10, 32);
    return key;
}

std::expected<MinisignSignature, std::string> decode_signature(std::string_view base64_file) {
    auto text = decode_text(base64_file, "the signature");
    if (!text) return std::unexpected(text.error());
    const auto lines = lines_of(*text);
    if (lines.size() < 4 || !lines[0].starts_with(untrusted_prefix) || !lines[2].starts_with(trusted_prefix))
        return std::unexpected("the signature is not a minisign signature");
    // 74 bytes: two algorithm bytes, the 8-byte key id at offset 2 and the 64-byte signature at
    // offset 10.
    auto sig = decode_line(lines[1], 74, "signature");
    if (!sig) return std::unexpected(sig.error());
    auto global = decode_line(lines[3], 64, "global signature");
    if (!global) return std::unexpected(global.error());
    MinisignSignature s;
    // "ED" marks a signature over the BLAKE2b-512 digest, "Ed" one over the data itself.
    if ((*sig)[0] == 'E' && (*sig)[1] == 'D') s.prehashed = true;
    else if ((*sig)[0] == 'E' && (*sig)[1] == 'd') s.prehashed = false;
    else return std::unexpected("unsupported signature algorithm");
    std::memcpy(s.key_id.data(), sig->data() + 2, 8);
    std::memcpy(s.signature.data(), sig->data() + 10, 64);
    s.trusted_comment = lines[2].substr(trusted_prefix.size());
    std::memcpy(s.global_signature.data(), global->data(), 64);
    return s;
}

std::expected<void, std::string> verify_signature(std::span<const std::uint8_t> data, const MinisignSignature& s,
                                                  const MinisignPublicKey& key) {
    // Checked first so that a package signed with another key gets a message naming both ids
    // instead of a bare mismatch.
    if (s.key_id != key.key_id)
        return std::unexpected("the signature was made with key " + key_id_text(s.key_id) + ", not with the trusted key " +
                               key_id_text(key.key_id));
    if (s.prehashed) {
        init_gcrypt();
        std::array<std::uint8_t, 64> digest;
        // The 64-byte digest is what gets signed, so a prehashed signature works for any package
        // size.
        gcry_md_hash_buffer(GCRY_MD_BLAKE2B_512, digest.data(), data.data(), data.size());
        if (!ed25519_verify(digest, s.signature, key.key)) return std::unexpected("the signature does not match the package");
    } else {
        // Legacy signatures sign the whole package as one libgcrypt length, which is an int; this
        // gives that case its own message.
        if (data.size() > static_cast<std::size_t>(INT_MAX))
            return std::unexpected("the package is too large for a legacy (non-prehashed) signature");
        if (!ed25519_verify(data, s.signature, key.key)) return std::unexpected("the signature does not match the package");
    }
    // The global signature covers the signature and the trusted comment.
    std::vector<std::uint8_t> global_message(s.signature.begin(), s.signature.end());
    global_message.insert(global_message.end(), s.trusted_comment.begin(), s.trusted_comment.end());
    if (!ed25519_verify(global_message, s.global_signature, key.key))
        return std::unexpected("the global signature does not match the trusted comment");
    return {};
}

}  // namespace mvn::updater
