#pragma once
// The POSIX FileHandle: an owned file descriptor, opened close-on-exec so that children get it
// only where a spawn names it.
#include "os/process.hpp"

namespace mvn::os {

class PosixFileHandle final : public FileHandle {
public:
    explicit PosixFileHandle(int fd) : fd_(fd) {}
    ~PosixFileHandle() override;
    PosixFileHandle(const PosixFileHandle&) = delete;
    PosixFileHandle& operator=(const PosixFileHandle&) = delete;

    int fd() const { return fd_; }
    std::expected<std::unique_ptr<FileHandle>, std::string> duplicate() const override;
    std::expected<void, std::string> write_all(std::span<const std::uint8_t> bytes) override;

private:
    int fd_;
};

}  // namespace mvn::os
