// The single-instance guard on Linux: <runtime dir>/<identifier>/ (mode 0700, so only this user
// reaches it) holds "instance.lock", flock'd by the running shell for its whole life, and
// "instance.sock", where it receives hand-overs on the GLib default main context (the loop GTK
// runs). A later start sends "<payload>\0" and waits for one acknowledgement byte, which the
// running shell writes after its handler has returned.
#include "os/instance_guard.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <list>
#include <system_error>

#include "os/system_error.hpp"
#include "os/xdg.hpp"

namespace mvn::os {

namespace {

constexpr std::size_t max_payload = 1 << 20;  // a command line is far smaller
constexpr char ack = 1;
constexpr int handover_attempts = 3;

std::unexpected<std::string> errno_error(const std::string& what) {
    return std::unexpected(what + ": " + last_system_error_text());
}

// The guard's directory, created private; refused when someone else owns it or it is a link.
std::expected<std::filesystem::path, std::string> private_dir(std::string_view identifier) {
    auto runtime = xdg_runtime_dir();
    if (!runtime) return std::unexpected(runtime.error());
    std::error_code ec;
    std::filesystem::create_directories(*runtime, ec);
    const std::filesystem::path dir = *runtime / identifier;
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return errno_error(dir.string());
    struct stat st{};
    if (::lstat(dir.c_str(), &st) != 0) return errno_error(dir.string());
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
        return std::unexpected(dir.string() + " is not a directory of this user");
    if ((st.st_mode & 0077) != 0 && ::chmod(dir.c_str(), 0700) != 0) return errno_error(dir.string());
    return dir;
}

std::expected<sockaddr_un, std::string> socket_address(const std::filesystem::path& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string text = path.string();
    if (text.size() >= sizeof address.sun_path) return std::unexpected(text + ": the socket path is too long");
    std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
    return address;
}

bool write_all(int fd, std::string_view data) {
    while (!data.empty()) {
        const ssize_t n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data.remove_prefix(std::size_t(n));
    }
    return true;
}

enum class SendResult { acknowledged, no_listener, dropped, no_answer };

// Blocks until the running shell has handled the payload, as a synchronous window message does,
// but no longer than handover_limit_seconds for each step: a shell whose loop hangs never
// accepts, reads or answers.
SendResult send_handover(const sockaddr_un& address, std::string_view payload) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return SendResult::no_listener;
    const timeval limit{handover_limit_seconds, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);  // connect and send
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    const auto timed_out = [] { return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINPROGRESS; };
    SendResult result = SendResult::dropped;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        result = timed_out() ? SendResult::no_answer : SendResult::no_listener;
    } else if (std::string data(payload); data.push_back('\0'), write_all(fd, data)) {
        char reply = 0;
        ssize_t n;
        do n = ::recv(fd, &reply, 1, 0);
        while (n < 0 && errno == EINTR);
        if (n == 1 && reply == ack) result = SendResult::acknowledged;
        else if (n < 0 && timed_out()) result = SendResult::no_answer;
    } else if (timed_out()) {
        result = SendResult::no_answer;
    }
    ::close(fd);
    return result;
}

struct Connection {
    int fd;
    std::unique_ptr<DescriptorWatch> watch;
    std::string data;
};

class LinuxInstanceGuard final : public InstanceGuard {
public:
    LinuxInstanceGuard(int lock_fd, std::function<void(std::string)> on_handover, WatchDescriptor watch)
        : lock_fd_(lock_fd), on_handover_(std::move(on_handover)), watch_(std::move(watch)) {}

    ~LinuxInstanceGuard() override {
        for (auto& c : connections_) {
            c.watch.reset();
            ::close(c.fd);
        }
        listen_watch_.reset();
        // Removed while the lock is still held, so it never removes a successor's socket.
        if (listen_fd_ >= 0) {
            ::unlink(socket_path_.c_str());
            ::close(listen_fd_);
        }
        ::close(lock_fd_);
    }

    std::expected<void, std::string> listen(const std::filesystem::path& path, const sockaddr_un& address) {
        ::unlink(path.c_str());  // left by a shell that ended without cleaning up
        listen_fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (listen_fd_ < 0) return errno_error("socket");
        if (::bind(listen_fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
            return errno_error(path.string());
        socket_path_ = path;
        if (::listen(listen_fd_, 16) != 0) return errno_error(path.string());
        if (!watch_) return std::unexpected(std::string("no event loop to hear later starts on"));
        auto watch = watch_(listen_fd_, [this] { accept_all(); });
        if (!watch) return std::unexpected(watch.error());
        listen_watch_ = std::move(*watch);
        return {};
    }

private:
    void accept_all() {
        for (;;) {
            const int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
            if (fd < 0) return;  // EAGAIN: none left; other errors: the next poll tries again
            // The directory keeps others out; the peer's credentials say so once more.
            ucred peer{};
            socklen_t size = sizeof peer;
            if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || peer.uid != ::geteuid()) {
                ::close(fd);
                continue;
            }
            auto& c = connections_.emplace_back(Connection{fd, nullptr, {}});
            auto watch = watch_(fd, [this, &c] { read_from(c); });
            if (!watch) {
                finish(c, false);
                continue;
            }
            c.watch = std::move(*watch);
        }
    }

    // False when the connection is finished and has been closed (and c is gone).
    bool read_from(Connection& c) {
        char buffer[4096];
        for (;;) {
            const ssize_t n = ::recv(c.fd, buffer, sizeof buffer, 0);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
            if (n < 0) return finish(c, false);
            const std::string_view chunk(buffer, std::size_t(n));
            const std::size_t nul = chunk.find('\0');
            c.data.append(chunk.substr(0, nul));
            if (nul != std::string_view::npos) return finish(c, true);
            if (n == 0) return finish(c, false);  // the sender gave up before the end
            if (c.data.size() > max_payload) return finish(c, false);
        }
    }

    bool finish(Connection& c, bool complete) {
        if (complete) {
            on_handover_(std::move(c.data));
            write_all(c.fd, std::string_view(&ack, 1));
        }
        ::close(c.fd);
        connections_.remove_if([&c](const Connection& other) { return &other == &c; });
        return false;
    }

    int lock_fd_;
    int listen_fd_ = -1;
    std::filesystem::path socket_path_;
    std::function<void(std::string)> on_handover_;
    WatchDescriptor watch_;
    std::unique_ptr<DescriptorWatch> listen_watch_;
    std::list<Connection> connections_;
};

}  // namespace

std::expected<GuardClaim, std::string> claim_instance_guard(std::string_view identifier, std::string_view payload,
                                                            std::function<void(std::string payload)> on_handover,
                                                            const WatchDescriptor& watch) {
    auto dir = private_dir(identifier);
    if (!dir) return std::unexpected(dir.error());
    const auto lock_path = *dir / "instance.lock";
    const auto socket_path = *dir / "instance.sock";
    auto address = socket_address(socket_path);
    if (!address) return std::unexpected(address.error());

    for (int attempt = 1;; ++attempt) {
        // Close-on-exec: a child that outlives the shell (an installer, the bridge agent) must
        // not keep the lock.
        const int lock_fd = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (lock_fd < 0) return errno_error(lock_path.string());
        int locked;
        do locked = ::flock(lock_fd, LOCK_EX | LOCK_NB);
        while (locked != 0 && errno == EINTR);
        if (locked == 0) {
            auto guard = std::make_unique<LinuxInstanceGuard>(lock_fd, std::move(on_handover), watch);
            if (auto listening = guard->listen(socket_path, *address); !listening)
                return std::unexpected(listening.error());
            return GuardClaim{GuardClaim::Outcome::first, std::move(guard), {}};
        }
        const int lock_error = errno;
        ::close(lock_fd);
        if (lock_error != EWOULDBLOCK) return std::unexpected(lock_path.string() + ": " + system_error_text(lock_error));

        switch (send_handover(*address, payload)) {
            case SendResult::acknowledged: return GuardClaim{GuardClaim::Outcome::handed_over, nullptr, {}};
            case SendResult::no_listener: return GuardClaim{GuardClaim::Outcome::no_receiver, nullptr, {}};
            case SendResult::no_answer:
                return GuardClaim{GuardClaim::Outcome::no_answer, nullptr,
                                  "the running shell did not take the hand-over within " +
                                      std::to_string(handover_limit_seconds) + " seconds"};
            case SendResult::dropped:
                // The running shell ended before handling it: it may be gone by now.
                if (attempt == handover_attempts) return GuardClaim{GuardClaim::Outcome::no_receiver, nullptr, {}};
                break;
        }
    }
}

}  // namespace mvn::os
