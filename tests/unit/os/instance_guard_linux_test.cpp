// The single-instance guard on Linux: claims, hand-overs through the socket, and the cases where
// nobody receives them.
#include <fcntl.h>
#include <glib.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <thread>

#include "os/instance_guard.hpp"
#include "webshell/gtk/backend_gtk.hpp"
#include "support/scratch.hpp"

namespace mvn::test {

namespace {

using os::GuardClaim;
// The guard's directory is this id under XDG_RUNTIME_DIR, and it holds instance.lock and
// instance.sock, as the paths checked below show.
constexpr const char* id = "com.murmelvane.test";
// The GTK backend's watch: GLib's default main context.
const os::WatchDescriptor glib_watch = webshell::gtk::watch_descriptor;

// Runs the default main context on a thread of its own, as the GTK loop does in the shell.
class MainLoopThread {
public:
    // loop_ is declared before thread_, so it is set before the thread starts and the lambda reads
    // a created loop. Swapping the two members would start g_main_loop_run on an uninitialised
    // pointer.
    MainLoopThread() : loop_(g_main_loop_new(nullptr, FALSE)), thread_([this] { g_main_loop_run(loop_); }) {}
    ~MainLoopThread() {
        while (!g_main_loop_is_running(loop_)) std::this_thread::yield();
        g_main_loop_quit(loop_);
        thread_.join();
        // The loop is unreferenced only after join, once no thread can still be running it.
        g_main_loop_unref(loop_);
    }

private:
    GMainLoop* loop_;
    std::thread thread_;
};

// The hand-over handler runs on the main-loop thread while the test thread reads. The mutex guards
// both sides, and get returns a copy so comparisons happen outside the lock.
struct Received {
    std::mutex mutex;
    std::vector<std::string> payloads;
    std::vector<std::string> get() {
        std::lock_guard lock(mutex);
        return payloads;
    }
};

// The handler keeps a reference to received, so the Received must outlive the guard that holds it.
// In each test it is declared before the claim.
std::function<void(std::string)> collect(Received& received) {
    return [&received](std::string payload) {
        std::lock_guard lock(received.mutex);
        received.payloads.push_back(std::move(payload));
    };
}

// Used for claims that must never receive anything. A call records a non-fatal failure and the
// test goes on.
std::function<void(std::string)> unexpected_handover() {
    return [](std::string payload) { ADD_FAILURE() << "hand-over to a later claim: " << payload; };
}

}  // namespace

TEST(InstanceGuardLinux, ALaterStartHandsOverAndWaitsForTheRunningOne) {
    TempDir runtime;
    ScopedEnv env("XDG_RUNTIME_DIR", runtime.path().string());
    Received received;
    auto first = os::claim_instance_guard(id, "unused", collect(received), glib_watch);
    ASSERT_TRUE(first) << first.error();
    ASSERT_EQ(first->outcome, GuardClaim::Outcome::first);
    ASSERT_TRUE(first->guard);

    struct stat st{};
    ASSERT_EQ(::stat((runtime / id).c_str(), &st), 0);
    // The guard leaves its directory readable, writable and searchable by the owner only.
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    {
        // The hand-over and its acknowledgement are served through the watch on the default
        // context. Without this thread nothing reads the socket, and the claim would end as
        // no_answer after the limit, as the hung-loop test shows.
        MainLoopThread loop;
        // The payloads carry '|' separators, an empty first field and a non-ASCII character, to
        // show the bytes arrive unchanged.
        for (std::string payload : {"/home/u|/usr/bin/murmelvane|murmelvane://o/chat/42", "|/m|--autostart|开"}) {
            auto second = os::claim_instance_guard(id, payload, unexpected_handover(), glib_watch);
            ASSERT_TRUE(second) << second.error();
            EXPECT_EQ(second->outcome, GuardClaim::Outcome::handed_over);
            EXPECT_FALSE(second->guard);
            // The acknowledgement comes after the handler: the payload is there already.
            EXPECT_EQ(received.get().back(), payload);
        }
    }
    // The loop has ended, and only the two hand-overs arrived; the first claim's own payload
    // "unused" never reached its handler.
    EXPECT_EQ(received.get().size(), 2u);

    // Once the first is gone, the next start is the first again.
    first->guard.reset();
    // Resetting the guard removes the socket file.
    EXPECT_FALSE(std::filesystem::exists(runtime / id / "instance.sock"));
    auto next = os::claim_instance_guard(id, "x", unexpected_handover(), glib_watch);
    ASSERT_TRUE(next);
    EXPECT_EQ(next->outcome, GuardClaim::Outcome::first);
}

TEST(InstanceGuardLinux, ALockWithoutAListeningSocketMeansNoReceiver) {
    TempDir runtime;
    ScopedEnv env("XDG_RUNTIME_DIR", runtime.path().string());
    std::filesystem::create_directories(runtime / id);
    // The directory is created already owner-only, the mode the guard itself gives it.
    std::filesystem::permissions(runtime / id, std::filesystem::perms::owner_all);
    const int lock = ::open((runtime / id / "instance.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    // The test takes the exclusive lock itself, so the claim finds the lock held. With no socket
    // present, it has nobody to hand over to.
    ASSERT_EQ(::flock(lock, LOCK_EX | LOCK_NB), 0);

    // No socket at all, then one left behind that nobody listens on.
    auto claim = os::claim_instance_guard(id, "x", unexpected_handover(), glib_watch);
    ASSERT_TRUE(claim) << claim.error();
    EXPECT_EQ(claim->outcome, GuardClaim::Outcome::no_receiver);

    // This socket is bound but never listened on. Its file stays after close, so the path exists
    // but a connection to it is refused.
    const int stale = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, (runtime / id / "instance.sock").c_str());
    ASSERT_EQ(::bind(stale, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(stale);
    claim = os::claim_instance_guard(id, "x", unexpected_handover(), glib_watch);
    ASSERT_TRUE(claim);
    EXPECT_EQ(claim->outcome, GuardClaim::Outcome::no_receiver);
    ::close(lock);

    // The lock released, the stale socket is replaced by a working one.
    Received received;
    // With the lock free, the claim is first. The hand-over that follows succeeds, which shows a
    // listening socket has replaced the stale file at that path.
    auto first = os::claim_instance_guard(id, "x", collect(received), glib_watch);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->outcome, GuardClaim::Outcome::first);
    // The loop runs the new first claim's watch, so "hello" is delivered and acknowledged.
    MainLoopThread loop;
    auto second = os::claim_instance_guard(id, "hello", unexpected_handover(), glib_watch);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->outcome, GuardClaim::Outcome::handed_over);
    EXPECT_EQ(received.get(), std::vector<std::string>{"hello"});
}

TEST(InstanceGuardLinux, AShellThatEndsWithoutHandlingLetsTheNextStartRun) {
    TempDir runtime;
    ScopedEnv env("XDG_RUNTIME_DIR", runtime.path().string());
    std::filesystem::create_directories(runtime / id);
    const auto dir = runtime / id;
    // A running shell that takes the connection and ends, lock and all, without acknowledging.
    const int lock = ::open((dir / "instance.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_EQ(::flock(lock, LOCK_EX | LOCK_NB), 0);
    // A backlog of 4 lets the claim's connection complete before accept runs on the thread below.
    const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, (dir / "instance.sock").c_str());
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener, 4), 0);
    // The lock is closed before the connection. By the time the claim sees the connection end with
    // no acknowledgement, the lock is already free, and the claim comes out first.
    std::thread dying([&] {
        const int fd = ::accept(listener, nullptr, nullptr);
        ::close(lock);
        ::close(fd);
        ::close(listener);
    });

    Received received;
    auto claim = os::claim_instance_guard(id, "x", collect(received), glib_watch);
    // The thread is joined before any assertion, so a failing ASSERT cannot leave it running.
    dying.join();
    ASSERT_TRUE(claim) << claim.error();
    EXPECT_EQ(claim->outcome, GuardClaim::Outcome::first);
}

TEST(InstanceGuardLinux, AShellWhoseLoopHangsCostsALaterStartTheLimitAndNoMore) {
    TempDir runtime;
    ScopedEnv env("XDG_RUNTIME_DIR", runtime.path().string());
    // The first shell listens, but no loop ever runs its watch: it never reads nor answers.
    Received received;
    auto first = os::claim_instance_guard(id, "unused", collect(received), glib_watch);
    ASSERT_TRUE(first) << first.error();
    ASSERT_EQ(first->outcome, GuardClaim::Outcome::first);

    // No loop runs here, so the first shell's watch never dispatches, and this claim waits the
    // full 5-second limit named in the error.
    auto second = os::claim_instance_guard(id, "|/m", unexpected_handover(), glib_watch);
    ASSERT_TRUE(second) << second.error();
    EXPECT_EQ(second->outcome, GuardClaim::Outcome::no_answer);
    EXPECT_FALSE(second->guard);
    EXPECT_EQ(second->error, "the running shell did not take the hand-over within 5 seconds");
    EXPECT_TRUE(received.get().empty());
}

// perms::all makes the directory 0777. The claim tightens it rather than refusing it.
TEST(InstanceGuardLinux, TheDirectoryMustBeThisUsersOwn) {
    TempDir runtime;
    ScopedEnv env("XDG_RUNTIME_DIR", runtime.path().string());
    std::filesystem::create_directories(runtime / id);
    std::filesystem::permissions(runtime / id, std::filesystem::perms::all);
    {
        auto claim = os::claim_instance_guard(id, "x", unexpected_handover(), glib_watch);
        ASSERT_TRUE(claim) << claim.error();
        struct stat st{};
        ASSERT_EQ(::stat((runtime / id).c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u);  // tightened
    }

    TempDir elsewhere;
    // The lock file goes first: std::filesystem::remove throws on a directory that is not empty.
    // The socket file was already removed when the guard in the block above ended.
    std::filesystem::remove(runtime / id / "instance.lock");
    std::filesystem::remove(runtime / id);
    // The id now names a symlink to a directory elsewhere. The claim refuses it instead of
    // following it.
    std::filesystem::create_directory_symlink(elsewhere.path(), runtime / id);
    auto linked = os::claim_instance_guard(id, "x", unexpected_handover(), glib_watch);
    ASSERT_FALSE(linked);
    EXPECT_NE(linked.error().find("is not a directory of this user"), std::string::npos);

    // Only root can give the directory to another user id. That is the only way to exercise the
    // owner check.
    if (::geteuid() == 0) {
        std::filesystem::remove(runtime / id);
        std::filesystem::create_directory(runtime / id);
        ASSERT_EQ(::chown((runtime / id).c_str(), 65534, 65534), 0);
        EXPECT_FALSE(os::claim_instance_guard(id, "x", unexpected_handover(), glib_watch));
    }
}

}  // namespace mvn::test
