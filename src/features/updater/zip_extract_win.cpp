// A small zip reader over zlib: stored and deflated entries, no encryption, no zip64 (update
// archives hold one installer and stay far below 4 GiB).
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <vector>

#include "features/updater/path_text.hpp"
#include "features/updater/zip_extract.hpp"

namespace mvn::updater {
namespace {

// Record signatures of the zip format, compared as little-endian 32-bit values.
constexpr std::uint32_t end_signature = 0x06054b50;
constexpr std::uint32_t central_signature = 0x02014b50;
constexpr std::uint32_t local_signature = 0x04034b50;

// One central-directory record's fields; local_offset locates the entry's local header, where its
// data begins.
struct Entry {
    std::string name;
    std::uint16_t flags, method;
    std::uint32_t crc, compressed_size, size, local_offset;
};

class Reader {
public:
    explicit Reader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
    // Bounds test that cannot overflow: `at` is checked against the size first, then n against the
    // bytes remaining; with 10 bytes, has(8, 2) is true and has(8, 3) false.
    bool has(std::size_t at, std::size_t n) const { return at <= bytes_.size() && n <= bytes_.size() - at; }
    // Little-endian reads with no bounds test of their own; callers test with has first.
    std::uint16_t u16(std::size_t at) const { return static_cast<std::uint16_t>(bytes_[at] | bytes_[at + 1] << 8); }
    std::uint32_t u32(std::size_t at) const { return u16(at) | static_cast<std::uint32_t>(u16(at + 2)) << 16; }
    const std::uint8_t* data(std::size_t at) const { return bytes_.data() + at; }
    std::size_t size() const { return bytes_.size(); }

private:
    std::span<const std::uint8_t> bytes_;
};

std::expected<std::vector<Entry>, std::string> read_central_directory(const Reader& r) {
    // The end record sits in the last 22 bytes plus a comment of up to 64 KiB.
    if (r.size() < 22) return std::unexpected("the archive is truncated");
    // The scan goes back one byte at a time from the last place an end record can start; a
    // 70000-byte archive is scanned from 69978 down to 4443.
    std::size_t end = r.size() - 22;
    const std::size_t lowest = r.size() > 22 + 0xffff ? r.size() - 22 - 0xffff : 0;
    while (r.u32(end) != end_signature) {
        if (end == lowest) return std::unexpected("the archive has no central directory");
        --end;
    }
    const std::uint16_t count = r.u16(end + 10);
    const std::uint32_t directory_offset = r.u32(end + 16);
    // All-ones values are the ones the code reads as zip64 markers, refused here and per entry.
    if (count == 0xffff || directory_offset == 0xffffffff) return std::unexpected("zip64 archives are not supported");

    std::vector<Entry> entries;
    // The offset is not checked here; each record's has test catches an offset out of range.
    std::size_t at = directory_offset;
    for (std::uint16_t i = 0; i < count; ++i) {
        if (!r.has(at, 46) || r.u32(at) != central_signature) return std::unexpected("the archive's directory is corrupt");
        Entry e;
        e.flags = r.u16(at + 8);
        e.method = r.u16(at + 10);
        e.crc = r.u32(at + 16);
        e.compressed_size = r.u32(at + 20);
        e.size = r.u32(at + 24);
        const std::uint16_t name_length = r.u16(at + 28), extra_length = r.u16(at + 30), comment_length = r.u16(at + 32);
        e.local_offset = r.u32(at + 42);
        // Only the name is bounds-checked; the extra and comment lengths are skipped over, and the
        // next record's has test catches an overrun.
        if (!r.has(at + 46, name_length)) return std::unexpected("the archive's directory is corrupt");
        e.name.assign(reinterpret_cast<const char*>(r.data(at + 46)), name_length);
        if (e.compressed_size == 0xffffffff || e.size == 0xffffffff || e.local_offset == 0xffffffff)
            return std::unexpected("zip64 archives are not supported");
        entries.push_back(std::move(e));
        // E.g. a 10-byte name with no extra field or comment puts the next record 56 bytes further
        // on.
        at += 46u + name_length + extra_length + comment_length;
    }
    return entries;
}

std::expected<void, std::string> write_entry(const Reader& r, const Entry& e, const std::filesystem::path& target) {
    const auto corrupt = [&] { return std::unexpected("the archive entry \"" + e.name + "\" is corrupt"); };
    if (e.flags & 1) return std::unexpected("the archive entry \"" + e.name + "\" is encrypted");
    if (!r.has(e.local_offset, 30) || r.u32(e.local_offset) != local_signature) return corrupt();
    // The data follows the 30-byte local header and its own name and extra lengths, which can
    // differ from the central directory's.
    const std::size_t data_at = e.local_offset + 30u + r.u16(e.local_offset + 26) + r.u16(e.local_offset + 28);
    // Checked before the output file is opened, so an entry with out-of-range data creates no
    // file.
    if (!r.has(data_at, e.compressed_size)) return corrupt();

    std::ofstream out(target, std::ios::binary | std::ios::trunc);
    if (!out) return std::unexpected("cannot write " + path_text(target));
    uLong crc = crc32(0, nullptr, 0);
    std::size_t written = 0;
    if (e.method == 0) {
        // A stored entry's two sizes must agree.
        if (e.compressed_size != e.size) return corrupt();
        out.write(reinterpret_cast<const char*>(r.data(data_at)), e.size);
        crc = crc32_z(crc, r.data(data_at), e.size);
        written = e.size;
    } else if (e.method == 8) {
        z_stream z{};
        // Negative window bits select raw deflate without a zlib header, the form zip entries
        // hold.
        if (inflateInit2(&z, -MAX_WBITS) != Z_OK) return std::unexpected("cannot start the decompressor");
        z.next_in = const_cast<Bytef*>(r.data(data_at));
        z.avail_in = e.compressed_size;
        std::vector<std::uint8_t> buffer(1 << 16);
        int rc = Z_OK;
        while (rc != Z_STREAM_END) {
            z.next_out = buffer.data();
            z.avail_out = static_cast<uInt>(buffer.size());
            rc = inflate(&z, Z_NO_FLUSH);
            // Any other inflate result leaves the loop with rc short of Z_STREAM_END, which is
            // reported as corrupt.
            if (rc != Z_OK && rc != Z_STREAM_END) break;
            const std::size_t n = buffer.size() - z.avail_out;
            // No output, no error and no input left means the compressed data ended before its
            // stream end.
            if (n == 0 && rc == Z_OK && z.avail_in == 0) break;  // input ended early
            out.write(reinterpret_cast<const char*>(buffer.data()), static_cast<std::streamsize>(n));
            crc = crc32_z(crc, buffer.data(), n);
            written += n;
        }
        inflateEnd(&z);
        if (rc != Z_STREAM_END) return corrupt();
    } else {
        return std::unexpected("the archive entry \"" + e.name + "\" uses an unsupported compression method");
    }
    // The size and CRC are compared after writing, so on a mismatch the file written so far stays
    // on disk.
    if (written != e.size || crc != e.crc) return corrupt();
    // Closing flushes; testing the stream afterwards catches a failed final write.
    out.close();
    if (!out) return std::unexpected("cannot write " + path_text(target));
    return {};
}

}  // namespace

std::expected<void, std::string> extract_zip(std::span<const std::uint8_t> archive, const std::filesystem::path& dir) {
    const Reader reader(archive);
    auto entries = read_central_directory(reader);
    if (!entries) return std::unexpected("cannot read the archive: " + entries.error());
    std::vector<std::filesystem::path> paths;
    // Every name is checked before anything is written, as extract_zip promises.
    for (const auto& e : *entries) {
        auto path = zip_entry_path(e.name);
        if (!path) return std::unexpected(path.error());
        paths.push_back(std::move(*path));
    }
    for (std::size_t i = 0; i < entries->size(); ++i) {
        const auto& e = (*entries)[i];
        const auto target = dir / paths[i];
        // A trailing separator in the raw name marks a directory entry.
        const bool directory = e.name.ends_with('/') || e.name.ends_with('\\');
        std::error_code ec;
        std::filesystem::create_directories(directory ? target : target.parent_path(), ec);
        if (ec) return std::unexpected("cannot create " + path_text(target) + ": " + ec.message());
        if (directory) continue;
        // The first failing entry ends the extraction; entries written before it stay.
        if (auto written = write_entry(reader, e, target); !written) return written;
    }
    return {};
}

}  // namespace mvn::updater
