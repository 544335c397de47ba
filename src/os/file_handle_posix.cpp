/*
 * Wraps a POSIX descriptor that is closed when the handle is destroyed. Duplicates are made
 * close-on-exec, writes loop until every byte is out, and create_truncate opens a file for
 * writing, creating it or emptying it.
 */
#include "os/file_handle_posix.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "os/system_error.hpp"

namespace mvn::os {

PosixFileHandle::~PosixFileHandle() { close(fd_); }

std::expected<std::unique_ptr<FileHandle>, std::string> PosixFileHandle::duplicate() const {
    // dup shares the open file description, and with it the file position.
    const int fd = fcntl(fd_, F_DUPFD_CLOEXEC, 0);
    if (fd < 0) return std::unexpected(last_system_error_text());
    return std::make_unique<PosixFileHandle>(fd);
}

std::expected<void, std::string> PosixFileHandle::write_all(std::span<const std::uint8_t> bytes) {
    while (!bytes.empty()) {
        // Short writes advance the span and continue; EINTR retries the same bytes.
        const ssize_t n = write(fd_, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(last_system_error_text());
        }
        bytes = bytes.subspan(static_cast<std::size_t>(n));
    }
    return {};
}

std::expected<std::unique_ptr<FileHandle>, std::string> create_truncate(const std::filesystem::path& path) {
    int fd;
    // The open is retried on EINTR; the 0666 mode is narrowed by the process umask.
    do fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) return std::unexpected(last_system_error_text());
    return std::make_unique<PosixFileHandle>(fd);
}

}  // namespace mvn::os
