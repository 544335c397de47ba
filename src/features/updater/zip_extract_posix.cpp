/*
 * Extracts an update archive on POSIX through libzip, which is loaded on first use and kept for
 * the process. extract_zip opens the caller's bytes as an in-memory source and checks every entry
 * name with zip_entry_path before writing anything. Only then does it create folders and copy each
 * file's data through a 64 KiB buffer. The closers tie archive and entry handles to the loaded
 * function table, so each is released on every return path.
 */
#include <zip.h>

#include <fstream>
#include <memory>
#include <vector>

#include "features/updater/path_text.hpp"
#include "features/updater/zip_extract.hpp"
#include "os/shared_library_posix.hpp"

namespace mvn::updater {
namespace {

// An update is the archive's only user: libzip (and the crypto library behind it) is loaded
// when one is extracted, not at start.
struct Zip {
    // Each member holds the libzip function of the same name, typed by decltype from its
    // declaration in zip.h.
    decltype(&zip_error_init) error_init = nullptr;
    decltype(&zip_error_fini) error_fini = nullptr;
    decltype(&zip_error_strerror) error_strerror = nullptr;
    decltype(&zip_source_buffer_create) source_buffer_create = nullptr;
    decltype(&zip_source_free) source_free = nullptr;
    decltype(&zip_open_from_source) open_from_source = nullptr;
    decltype(&zip_discard) discard = nullptr;
    decltype(&zip_get_num_entries) get_num_entries = nullptr;
    decltype(&zip_get_name) get_name = nullptr;
    decltype(&zip_strerror) strerror = nullptr;
    decltype(&zip_fopen_index) fopen_index = nullptr;
    decltype(&zip_fread) fread = nullptr;
    decltype(&zip_file_strerror) file_strerror = nullptr;
    decltype(&zip_fclose) fclose = nullptr;
};

std::expected<Zip, std::string> load_zip() {
    auto library = os::SharedLibrary::open("libzip.so.4");
    if (!library) return std::unexpected(library.error());
    Zip api;
    library->bind(api.error_init, "zip_error_init");
    library->bind(api.error_fini, "zip_error_fini");
    library->bind(api.error_strerror, "zip_error_strerror");
    library->bind(api.source_buffer_create, "zip_source_buffer_create");
    library->bind(api.source_free, "zip_source_free");
    library->bind(api.open_from_source, "zip_open_from_source");
    library->bind(api.discard, "zip_discard");
    library->bind(api.get_num_entries, "zip_get_num_entries");
    library->bind(api.get_name, "zip_get_name");
    library->bind(api.strerror, "zip_strerror");
    library->bind(api.fopen_index, "zip_fopen_index");
    library->bind(api.fread, "zip_fread");
    library->bind(api.file_strerror, "zip_file_strerror");
    library->bind(api.fclose, "zip_fclose");
    if (auto complete = library->complete(); !complete) return std::unexpected(complete.error());
    return api;
}

const std::expected<Zip, std::string>& zip_api() {
    // Loaded once; a failure is kept too, so every later extraction fails with the same text and
    // no new attempt.
    static const std::expected<Zip, std::string> api = load_zip();
    return api;
}

struct ArchiveCloser {
    const Zip* api;
    // zip_discard closes without writing anything back, which suits an archive opened read-only.
    void operator()(zip_t* z) const { api->discard(z); }
};
struct FileCloser {
    const Zip* api;
    void operator()(zip_file_t* f) const { api->fclose(f); }
};

std::string zip_error_text(const Zip& api, zip_error_t* error) {
    // The message is copied before error_fini releases the error's resources.
    std::string text = api.error_strerror(error);
    api.error_fini(error);
    return text;
}

}  // namespace

std::expected<void, std::string> extract_zip(std::span<const std::uint8_t> archive, const std::filesystem::path& dir) {
    const auto& loaded = zip_api();
    if (!loaded) return std::unexpected("cannot read the archive: " + loaded.error());
    const Zip& api = *loaded;
    zip_error_t error;
    // The same error object serves both source creation and opening.
    api.error_init(&error);
    // The source reads the caller's buffer in place (no copy of the package).
    zip_source_t* source = api.source_buffer_create(archive.data(), archive.size(), 0, &error);
    if (!source) return std::unexpected("cannot read the archive: " + zip_error_text(api, &error));
    // Once opened, the archive owns the source, and discarding the archive releases it.
    std::unique_ptr<zip_t, ArchiveCloser> zip(api.open_from_source(source, ZIP_RDONLY, &error), ArchiveCloser{&api});
    if (!zip) {
        // When opening fails, the source still belongs to the caller and must be freed here.
        api.source_free(source);
        return std::unexpected("cannot read the archive: " + zip_error_text(api, &error));
    }
    api.error_fini(&error);

    const zip_int64_t count = api.get_num_entries(zip.get(), 0);
    struct Entry {
        zip_uint64_t index;
        std::filesystem::path path;
        bool directory;
    };
    std::vector<Entry> entries;
    for (zip_int64_t i = 0; i < count; ++i) {
        // ZIP_FL_ENC_GUESS has libzip guess the name's encoding and return it as UTF-8.
        const char* name = api.get_name(zip.get(), static_cast<zip_uint64_t>(i), ZIP_FL_ENC_GUESS);
        if (!name) return std::unexpected(std::string("cannot read the archive: ") + api.strerror(zip.get()));
        auto path = zip_entry_path(name);
        if (!path) return std::unexpected(path.error());
        const std::string_view n(name);
        // The trailing separator is taken from the raw name, since zip_entry_path drops it.
        entries.push_back({static_cast<zip_uint64_t>(i), std::move(*path), n.ends_with('/') || n.ends_with('\\')});
    }

    std::vector<char> buffer(1 << 16);
    for (const auto& e : entries) {
        const auto target = dir / e.path;
        std::error_code ec;
        // A file's parent folders are created too, so archives without directory entries still
        // extract.
        std::filesystem::create_directories(e.directory ? target : target.parent_path(), ec);
        if (ec) return std::unexpected("cannot create " + path_text(target) + ": " + ec.message());
        if (e.directory) continue;
        std::unique_ptr<zip_file_t, FileCloser> in(api.fopen_index(zip.get(), e.index, 0), FileCloser{&api});
        if (!in) return std::unexpected("cannot read " + path_text(e.path) + " from the archive: " + api.strerror(zip.get()));
        // trunc replaces any file already at the target.
        std::ofstream out(target, std::ios::binary | std::ios::trunc);
        if (!out) return std::unexpected("cannot write " + path_text(target));
        for (;;) {
            // fread returns the bytes read: 0 at the entry's end, negative on error.
            const zip_int64_t n = api.fread(in.get(), buffer.data(), buffer.size());
            if (n < 0)
                return std::unexpected("cannot read " + path_text(e.path) + " from the archive: " +
                                       api.file_strerror(in.get()));
            if (n == 0) break;
            out.write(buffer.data(), n);
        }
        // Closing flushes; testing the stream afterwards catches a failed final write.
        out.close();
        if (!out) return std::unexpected("cannot write " + path_text(target));
    }
    return {};
}

}  // namespace mvn::updater
