#include "util/replace_file.hpp"

#include <cerrno>
#include <fstream>
#include <random>
#include <string>
#include <system_error>

namespace mvn::util {

namespace {

// A name of its own for each save, so two processes saving at once never share a temporary.
std::filesystem::path temporary_beside(const std::filesystem::path& path) {
    std::random_device random;
    const unsigned long long tag = (static_cast<unsigned long long>(random()) << 32) ^ random();
    std::filesystem::path temporary = path;
    temporary += "." + std::to_string(tag) + ".tmp";
    return temporary;
}

void remove_stale_temporaries(const std::filesystem::path& path) {
    std::error_code error;
    const auto now = std::filesystem::file_time_type::clock::now();
    std::filesystem::directory_iterator entries(path.parent_path(), error);
    for (; !error && entries != std::filesystem::directory_iterator(); entries.increment(error)) {
        const auto& candidate = entries->path();
        std::error_code ignored;
        if (!is_temporary_of(path, candidate) || !entries->is_regular_file(ignored)) continue;
        const auto written = entries->last_write_time(ignored);
        if (!ignored && now - written >= stale_temporary_age) std::filesystem::remove(candidate, ignored);
    }
}

// As the shell words every system error: the text, then the code.
std::string reason_text(const std::error_code& code) {
    return code.message() + " (os error " + std::to_string(code.value()) + ")";
}

}  // namespace

bool is_temporary_of(const std::filesystem::path& path, const std::filesystem::path& candidate) {
    if (candidate.parent_path() != path.parent_path()) return false;
    const std::string name = candidate.filename().string(), stem = path.filename().string() + ".";
    if (!name.starts_with(stem) || !name.ends_with(".tmp")) return false;
    const std::string_view digits = std::string_view(name).substr(stem.size(), name.size() - stem.size() - 4);
    return !digits.empty() && digits.find_first_not_of("0123456789") == std::string_view::npos;
}

std::expected<void, std::string> replace_file(const std::filesystem::path& path, std::string_view text) {
    std::error_code error;
    std::filesystem::create_directories(path.parent_path(), error);
    remove_stale_temporaries(path);
    const std::filesystem::path temporary = temporary_beside(path);
    // The stream keeps no error code: errno, read at once, names the system's reason.
    int failure = 0;
    const auto note_failure = [&failure] {
        if (!failure) failure = errno ? errno : EIO;
    };
    {
        errno = 0;
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out) {
            note_failure();
        } else {
            out.write(text.data(), static_cast<std::streamsize>(text.size()));
            out.flush();  // a full disk shows here, or at the latest when the file is closed
            if (!out) note_failure();
            out.close();
            if (!out) note_failure();
        }
    }
    if (failure) {
        std::filesystem::remove(temporary, error);
        return std::unexpected(reason_text(std::error_code(failure, std::generic_category())));
    }
    std::filesystem::rename(temporary, path, error);
    if (!error) return {};
    const std::string reason = reason_text(error);
    std::filesystem::remove(temporary, error);
    return std::unexpected(reason);
}

}  // namespace mvn::util
