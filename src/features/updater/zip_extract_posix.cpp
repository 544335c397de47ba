#include <zip.h>

#include <fstream>
#include <memory>
#include <vector>

#include "features/updater/path_text.hpp"
#include "features/updater/zip_extract.hpp"

namespace mvn::updater {
namespace {

struct ArchiveCloser {
    void operator()(zip_t* z) const { zip_discard(z); }
};
struct FileCloser {
    void operator()(zip_file_t* f) const { zip_fclose(f); }
};

std::string zip_error_text(zip_error_t* error) {
    std::string text = zip_error_strerror(error);
    zip_error_fini(error);
    return text;
}

}  // namespace

std::expected<void, std::string> extract_zip(std::span<const std::uint8_t> archive, const std::filesystem::path& dir) {
    zip_error_t error;
    zip_error_init(&error);
    // The source reads the caller's buffer in place (no copy of the package).
    zip_source_t* source = zip_source_buffer_create(archive.data(), archive.size(), 0, &error);
    if (!source) return std::unexpected("cannot read the archive: " + zip_error_text(&error));
    std::unique_ptr<zip_t, ArchiveCloser> zip(zip_open_from_source(source, ZIP_RDONLY, &error));
    if (!zip) {
        zip_source_free(source);
        return std::unexpected("cannot read the archive: " + zip_error_text(&error));
    }
    zip_error_fini(&error);

    const zip_int64_t count = zip_get_num_entries(zip.get(), 0);
    struct Entry {
        zip_uint64_t index;
        std::filesystem::path path;
        bool directory;
    };
    std::vector<Entry> entries;
    for (zip_int64_t i = 0; i < count; ++i) {
        const char* name = zip_get_name(zip.get(), static_cast<zip_uint64_t>(i), ZIP_FL_ENC_GUESS);
        if (!name) return std::unexpected(std::string("cannot read the archive: ") + zip_strerror(zip.get()));
        auto path = zip_entry_path(name);
        if (!path) return std::unexpected(path.error());
        const std::string_view n(name);
        entries.push_back({static_cast<zip_uint64_t>(i), std::move(*path), n.ends_with('/') || n.ends_with('\\')});
    }

    std::vector<char> buffer(1 << 16);
    for (const auto& e : entries) {
        const auto target = dir / e.path;
        std::error_code ec;
        std::filesystem::create_directories(e.directory ? target : target.parent_path(), ec);
        if (ec) return std::unexpected("cannot create " + path_text(target) + ": " + ec.message());
        if (e.directory) continue;
        std::unique_ptr<zip_file_t, FileCloser> in(zip_fopen_index(zip.get(), e.index, 0));
        if (!in) return std::unexpected("cannot read " + path_text(e.path) + " from the archive: " + zip_strerror(zip.get()));
        std::ofstream out(target, std::ios::binary | std::ios::trunc);
        if (!out) return std::unexpected("cannot write " + path_text(target));
        for (;;) {
            const zip_int64_t n = zip_fread(in.get(), buffer.data(), buffer.size());
            if (n < 0)
                return std::unexpected("cannot read " + path_text(e.path) + " from the archive: " +
                                       zip_file_strerror(in.get()));
            if (n == 0) break;
            out.write(buffer.data(), n);
        }
        out.close();
        if (!out) return std::unexpected("cannot write " + path_text(target));
    }
    return {};
}

}  // namespace mvn::updater
