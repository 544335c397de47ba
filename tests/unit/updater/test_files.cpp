/*
 * Implements the test file helpers: temporary directories under the temporary directory the
 * process started with, an override that points the temporary-directory variables at one of them
 * and restores them afterwards, whole-file reading and writing, and a zip writer in memory.
 * make_zip writes each entry's local header and data in order while it gathers that entry's
 * central directory record in a second buffer, then appends that buffer and an end record that
 * points back to it.
 */
#include "updater/test_files.hpp"

#include <zlib.h>

#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

namespace mvn::test {
namespace {

const std::filesystem::path& base_temp_dir() {
    // The function-local static keeps the first value ever read, so a later change of the
    // environment does not move it.
    static const std::filesystem::path base = std::filesystem::temp_directory_path();
    return base;
}
// Taken before any test can point the temporary directory elsewhere.
[[maybe_unused]] const auto& base_at_start = base_temp_dir();

// Writes little-endian: low byte first.
void put16(std::vector<std::uint8_t>& out, std::uint32_t v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}
void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    put16(out, v & 0xffff);
    put16(out, v >> 16);
}

std::string deflated(const std::string& data) {
    z_stream z{};
    // A negative window size gives raw deflate data with no zlib header or trailer, which is the
    // form a zip entry with method 8 holds.
    deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    // deflateBound gives an upper bound for the output, so the single Z_FINISH call below has room
    // for everything and total_out is the final size.
    std::string out(deflateBound(&z, data.size()), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

}  // namespace

TempDir::TempDir() {
    std::random_device random;
    // create_directory returns false when the name already exists, so a collision just tries
    // another random name; after 100 failures it throws.
    for (int attempt = 0; attempt < 100; ++attempt) {
        auto dir = base_temp_dir() / ("mvn-test-" + std::to_string(random()));
        if (std::filesystem::create_directory(dir)) {
            path_ = std::move(dir);
            return;
        }
    }
    throw std::runtime_error("cannot create a temporary directory");
}

TempDir::~TempDir() {
    std::error_code ec;
    // The error_code form keeps the destructor from throwing if removal fails.
    std::filesystem::remove_all(path_, ec);
}

TempDirOverride::TempDirOverride() {
    for (const auto& name : temp_dir_variables()) {
        // The old value is saved before it is overwritten, with nullopt for a variable that was
        // not set, so the destructor can put back exactly what was there.
        saved_.emplace_back(name, get_env(name));
        // u8string gives char8_t text, copied byte for byte into a std::string for set_env.
        const auto u8 = dir_.path().u8string();
        set_env(name, std::string(u8.begin(), u8.end()));
    }
}

TempDirOverride::~TempDirOverride() {
    // Runs before the member dir_ is destroyed, so the variables point back to their old values
    // before the directory is removed.
    for (const auto& [name, value] : saved_) set_env(name, value);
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

std::vector<std::uint8_t> make_zip(const std::vector<ZipEntry>& entries) {
    std::vector<std::uint8_t> out, directory;
    for (const auto& e : entries) {
        const bool is_dir = e.name.ends_with('/');
        // Directory entries are always stored, never deflated.
        const bool compress = e.deflate && !is_dir;
        const std::string body = compress ? deflated(e.data) : e.data;
        // The checksum is taken over the uncompressed data, as zip requires, not over the deflated
        // body.
        const auto crc = static_cast<std::uint32_t>(
            crc32(0, reinterpret_cast<const Bytef*>(e.data.data()), static_cast<uInt>(e.data.size())));
        // The local header's offset is noted before it is written, for the central directory
        // record to point at.
        const std::uint32_t offset = static_cast<std::uint32_t>(out.size());
        // Shared fields of the local and the central header, from "version needed" on.
        auto common = [&](std::vector<std::uint8_t>& v) {
            put16(v, 20);
            put16(v, 0x0800);  // UTF-8 name
            put16(v, compress ? 8 : 0);
            put16(v, 0);       // time
            put16(v, 0x21);    // 1980-01-01
            put32(v, crc);
            put32(v, static_cast<std::uint32_t>(body.size()));
            put32(v, static_cast<std::uint32_t>(e.data.size()));
            put16(v, static_cast<std::uint32_t>(e.name.size()));
            put16(v, 0);  // extra
        };
        put32(out, 0x04034b50);
        common(out);
        out.insert(out.end(), e.name.begin(), e.name.end());
        out.insert(out.end(), body.begin(), body.end());

        put32(directory, 0x02014b50);
        put16(directory, 20);  // made by
        common(directory);
        put16(directory, 0);  // comment
        put16(directory, 0);  // disk
        put16(directory, 0);  // internal attributes
        // The external attributes mark directory entries.
        put32(directory, is_dir ? 0x10 : 0);
        put32(directory, offset);
        directory.insert(directory.end(), e.name.begin(), e.name.end());
    }
    // The central directory starts right after the last entry's data.
    const std::uint32_t directory_offset = static_cast<std::uint32_t>(out.size());
    out.insert(out.end(), directory.begin(), directory.end());
    put32(out, 0x06054b50);
    put16(out, 0);
    put16(out, 0);
    // The same entry count goes into both the count field for this disk and the total count.
    put16(out, static_cast<std::uint32_t>(entries.size()));
    put16(out, static_cast<std::uint32_t>(entries.size()));
    put32(out, static_cast<std::uint32_t>(directory.size()));
    put32(out, directory_offset);
    put16(out, 0);
    return out;
}

}  // namespace mvn::test
