/*
 * Exercises the Linux desktop toast presenter against a fake notification server on a private
 * D-Bus session bus. Each test first calls in_fresh_process, which reruns this binary limited to
 * that one test. Inside the copy, PrivateBus starts a dbus-daemon through Child and reads its
 * address as the first output line. FakeServer must come after it, because it connects to that
 * address. The server's output lines are parsed as JSON describing each notification call, and
 * "invoke" and "close" lines written to it drive the presenter's callbacks. Those callbacks arrive
 * only while run_loop_until pumps the GLib main context.
 */
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <libnotify/notify.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "features/notifications/toast.hpp"
#include "helper_paths.hpp"
#include "source_paths.hpp"

namespace {

using namespace mvn::notifications;
using Json = nlohmann::json;

// libnotify talks to the session bus that GIO picks once per process, so every case runs in a
// fresh copy of this binary with a private bus of its own. Returns true inside that copy; in
// the calling process it runs the copy and reports its outcome.
bool in_fresh_process() {
    // Inside the copy the marker variable is set, so the caller goes on to run the test body
    // itself.
    if (g_getenv("MVN_FRESH_PROCESS")) return true;
    const auto* test = testing::UnitTest::GetInstance()->current_test_info();
    // The filter narrows the copy to exactly this test, so a passing copy prints the one-test
    // summary checked below.
    const std::string filter =
        std::string("--gtest_filter=") + test->test_suite_name() + "." + test->name();
    // The path of the running binary, read from the link; it is freed right after the spawn.
    gchar* self = g_file_read_link("/proc/self/exe", nullptr);
    // Standard error is merged into the piped standard output, so the copy's failure messages can
    // be attached to the expectations below.
    GSubprocessLauncher* launcher = g_subprocess_launcher_new(
        static_cast<GSubprocessFlags>(G_SUBPROCESS_FLAGS_STDOUT_PIPE | G_SUBPROCESS_FLAGS_STDERR_MERGE));
    g_subprocess_launcher_setenv(launcher, "MVN_FRESH_PROCESS", "1", TRUE);
    GError* error = nullptr;
    GSubprocess* child = g_subprocess_launcher_spawn(launcher, &error, self, filter.c_str(), nullptr);
    g_free(self);
    g_object_unref(launcher);
    // A failed spawn counts as a failure here, and returning false makes the caller skip its body.
    if (!child) {
        ADD_FAILURE() << error->message;
        g_error_free(error);
        return false;
    }
    GBytes* out = nullptr;
    // Waits for the copy to exit and collects all of its output; it is given no input.
    g_subprocess_communicate(child, nullptr, nullptr, &out, nullptr, nullptr);
    gsize size = 0;
    // With no output bytes, size stays 0 and output is empty, so both expectations below fail with
    // an empty message.
    const auto* data = out ? static_cast<const char*>(g_bytes_get_data(out, &size)) : "";
    const std::string output(data, size);
    EXPECT_TRUE(g_subprocess_get_if_exited(child) && g_subprocess_get_exit_status(child) == 0) << output;
    // A zero exit alone would also pass if the filter matched no test, so the exact one-test pass
    // line is required as well.
    EXPECT_NE(output.find("[  PASSED  ] 1 test."), std::string::npos) << output;
    if (out) g_bytes_unref(out);
    g_object_unref(child);
    // The parent always gets false, so its test body returns at once and only the copy's run is
    // judged.
    return false;
}

// A child process with pipes to its standard input and output.
class Child {
public:
    // argv is taken by value because g_spawn needs mutable char pointers, which point into these
    // strings for the duration of the call.
    explicit Child(std::vector<std::string> argv) {
        std::vector<char*> args;
        for (auto& a : argv) args.push_back(a.data());
        args.push_back(nullptr);
        GError* error = nullptr;
        // DO_NOT_REAP_CHILD leaves the exit to the destructor's waitpid, and SEARCH_PATH lets a
        // bare name such as dbus-daemon be found. Standard error is not piped.
        if (!g_spawn_async_with_pipes(nullptr, args.data(), nullptr, static_cast<GSpawnFlags>(G_SPAWN_DO_NOT_REAP_CHILD | G_SPAWN_SEARCH_PATH),
                                      nullptr, nullptr, &pid_, &in_, &out_, nullptr, &error)) {
            ADD_FAILURE() << error->message;
            g_error_free(error);
            // A pid of 0 marks a failed spawn, so the destructor leaves the descriptors, which are
            // still -1, alone.
            pid_ = 0;
        }
    }
    // Closes both pipes, stops the child and waits for it, so no zombie outlives the object.
    ~Child() {
        if (!pid_) return;
        close(in_);
        close(out_);
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }

    // The next line of its output, or "" when none comes within 20 s.
    std::string read_line() {
        // Polling in 200 ms slices lets the 20 s deadline be checked between waits.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        for (;;) {
            // Lines already buffered are served first, so one read that brought several lines
            // answers later calls without blocking.
            if (const auto nl = buffer_.find('\n'); nl != std::string::npos) {
                std::string line = buffer_.substr(0, nl);
                buffer_.erase(0, nl + 1);
                return line;
            }
            pollfd p{out_, POLLIN, 0};
            if (std::chrono::steady_clock::now() > deadline || poll(&p, 1, 200) < 0) return "";
            // The slice ran out with nothing to read, so the loop rechecks the buffer and the
            // deadline.
            if (p.revents == 0) continue;
            char chunk[4096];
            const ssize_t n = read(out_, chunk, sizeof chunk);
            // End of file or a read error also gives "", and any unterminated tail stays in
            // buffer_ unreturned.
            if (n <= 0) return "";
            buffer_.append(chunk, static_cast<std::size_t>(n));
        }
    }
    void write_line(const std::string& line) {
        const std::string text = line + "\n";
        // The whole line must go out in one write; a short write fails and returns from this
        // function.
        ASSERT_EQ(write(in_, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    }

private:
    GPid pid_ = 0;
    int in_ = -1, out_ = -1;
    std::string buffer_;
};

// A private session bus for this process, with no service that could be started on demand.
class PrivateBus {
public:
    // daemon_ is declared before address_, so the daemon is running before read_line takes the
    // address it prints on standard output.
    PrivateBus()
        : daemon_({"dbus-daemon", "--nofork", "--print-address=1",
                   "--config-file=" MVN_SOURCE_DIR "/tests/helpers/private-session-bus.conf"}),
          address_(daemon_.read_line()) {
        EXPECT_FALSE(address_.empty());
        // Setting the address before any session connection is made is what points GIO and
        // libnotify at this bus.
        g_setenv("DBUS_SESSION_BUS_ADDRESS", address_.c_str(), TRUE);
        // The process's session connection would otherwise end the process when the bus goes.
        connection_ = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
        if (connection_) g_dbus_connection_set_exit_on_close(connection_, FALSE);
    }
    ~PrivateBus() {
        // This runs before the members' destructors, so libnotify and the connection are released
        // while the daemon is still up.
        if (notify_is_initted()) notify_uninit();
        if (connection_) g_object_unref(connection_);
    }
    const std::string& address() const { return address_; }

private:
    Child daemon_;
    std::string address_;
    GDBusConnection* connection_ = nullptr;
};

class FakeServer : public Child {
public:
    FakeServer(const PrivateBus& bus, const std::string& caps)
        : Child({MVN_FAKE_NOTIFICATION_SERVER, "--address", bus.address(), "--caps", caps}) {
        // Blocks until the server says "ready", so no notification is sent before then; a timeout
        // yields "" and fails here.
        EXPECT_EQ(read_line(), "ready");
    }
};

// Polls done, dispatches every pending event of the default main context without blocking, then
// sleeps 10 ms. Returns false after 20 s.
template <class Done>
bool run_loop_until(Done done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        while (g_main_context_iteration(nullptr, FALSE)) {}
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// 32×32 pixels at 4 bytes each, all zero; the tests check only the image's dimensions.
const std::array<std::uint8_t, 4 * 32 * 32> icon_pixels{};

// The app name, desktop entry and icon given here are what the server's call JSON is checked
// against.
std::unique_ptr<ToastPresenter> presenter() {
    return make_desktop_toast_presenter(
        {"Murmelvane", "com.murmelvane.desktop", mvn::webshell::Image{icon_pixels, 32, 32}});
}

TEST(DesktopToast, ShowsTheToastAndRunsItsClickUntilClosed) {
    if (!in_fresh_process()) return;
    PrivateBus bus;
    FakeServer server(bus, "body,actions,body-markup");
    auto toasts = presenter();

    int clicks = 0;
    // The click handler's capture holds one extra reference, so a use count of 1 shows that the
    // presenter has dropped the handler.
    auto handler_alive = std::make_shared<int>();
    ASSERT_TRUE(toasts->present({"<b>标题 & \"引号\" 'x'</b>", "a<b>&c 'q' \"d\"", "/o/task/42"},
                                [&clicks, handler_alive] { ++clicks; }));
    const Json call = Json::parse(server.read_line());
    EXPECT_EQ(call["app_name"], "Murmelvane");
    EXPECT_EQ(call["summary"], "<b>标题 & \"引号\" 'x'</b>");  // the summary is plain text
    EXPECT_EQ(call["body"], "a&lt;b&gt;&amp;c &apos;q&apos; &quot;d&quot;");  // markup, escaped
    EXPECT_EQ(call["actions"][0], "default");
    EXPECT_EQ(call["desktop_entry"], "com.murmelvane.desktop");
    EXPECT_EQ(call["image"], Json::array({32, 32}));

    // The notification id the server assigned; every command written to the server names it.
    const std::string id = std::to_string(call["id"].get<int>());
    // An action other than "default" must not count as a click, which the final count of 1
    // confirms.
    server.write_line("invoke " + id + " other");
    server.write_line("invoke " + id + " default");
    EXPECT_TRUE(run_loop_until([&] { return clicks == 1; }));
    // Closing the notification releases its click handler.
    server.write_line("close " + id + " 2");
    EXPECT_TRUE(run_loop_until([&] { return handler_alive.use_count() == 1; }));
    EXPECT_EQ(clicks, 1);
}

// Without the body-markup capability the body goes out unescaped.
TEST(DesktopToast, GivesTheBodyAsIsToAServerWithoutMarkup) {
    if (!in_fresh_process()) return;
    PrivateBus bus;
    FakeServer server(bus, "body,actions");
    ASSERT_TRUE(presenter()->present({"t", "a<b>&c", std::nullopt}, [] {}));
    EXPECT_EQ(Json::parse(server.read_line())["body"], "a<b>&c");
}

// No server runs on the private bus, so the call fails, and the error must name the notification
// service it tried to reach.
TEST(DesktopToast, FailsWithTheBusErrorWithoutAServer) {
    if (!in_fresh_process()) return;
    PrivateBus bus;
    const auto shown = presenter()->present({"t", "b", std::nullopt}, [] {});
    ASSERT_FALSE(shown);
    EXPECT_NE(shown.error().find("org.freedesktop.Notifications"), std::string::npos) << shown.error();
}

}  // namespace
