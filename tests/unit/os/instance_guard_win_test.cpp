/*
 * Tests the Windows single-instance guard with a separate peer program that claims the same id
 * while this process holds the guard, or holds only its mutex. The first claim's handler runs only
 * while this thread pumps messages, which run_peer does until the peer exits or 60 seconds pass.
 * Each test makes its id unique, so the named objects of one test never meet those of another.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "os/instance_guard.hpp"
#include "os/process.hpp"
#include "os/win_test_support.hpp"

namespace {

using namespace mvn::os;

// Runs win_peer's guard mode while this thread pumps messages, as the shell's loop does.
int run_peer(const std::string& id, const std::string& payload) {
    auto child = start_process({.program = mvn::test::peer_path().string(), .args = {"guard", id, payload}, .env_additions = {},
                                .stdin_stream = NullStream{}, .stdout_stream = NullStream{}, .stderr_stream = NullStream{}});
    if (!child) return -1;
    // run_peer returns -1 if the peer could not start. It returns -2 if the peer is still running
    // at the 60-second deadline and has to be terminated.
    const ULONGLONG deadline = GetTickCount64() + 60000;
    while (GetTickCount64() < deadline) {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
        if (auto done = (*child)->try_wait(); done && done->has_value()) return **done;
        // Sleeps at most 20 ms, or until input arrives, so both new messages and the peer's exit
        // are noticed promptly.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
    }
    (*child)->terminate();
    return -2;
}

TEST(WinInstanceGuard, ASecondStartHandsItsPayloadToTheFirst) {
    const std::string id = mvn::test::unique_name("com.murmelvane.test");
    std::vector<std::string> received;
    // The watch descriptor is left empty. Delivery to this handler depends on the message pumping
    // done in run_peer.
    auto claim = claim_instance_guard(id, "unused", [&](std::string p) { received.push_back(std::move(p)); }, {});
    ASSERT_TRUE(claim) << claim.error();
    ASSERT_EQ(claim->outcome, GuardClaim::Outcome::first);

    EXPECT_EQ(run_peer(id, "C:\\work|C:\\murmelvane.exe|murmelvane://o/chat/42"), 0);
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0], "C:\\work|C:\\murmelvane.exe|murmelvane://o/chat/42");

    claim->guard.reset();
    // 4 is the peer's exit code when its claim came out first.
    EXPECT_EQ(run_peer(id, "x"), 4) << "after the first ended, the next start is the first";
}

TEST(WinInstanceGuard, AFirstInstanceWhoseLoopHangsCostsALaterStartTheLimitAndNoMore) {
    const std::string id = mvn::test::unique_name("com.murmelvane.test");
    const auto ready = std::filesystem::temp_directory_path() / (id + ".ready");
    auto hung = start_process({.program = mvn::test::peer_path().string(), .args = {"hung-first", id, ready.string()},
                               .env_additions = {}, .stdin_stream = NullStream{}, .stdout_stream = NullStream{},
                               .stderr_stream = NullStream{}});
    ASSERT_TRUE(hung) << hung.error();
    // The peer holds the mutex and its hand-over window once the file is there.
    while (!std::filesystem::exists(ready)) {
        auto done = (*hung)->try_wait();
        ASSERT_TRUE(done && !done->has_value()) << "the hung first instance ended early";
        Sleep(20);
    }

    // The peer holds the mutex and its window but never answers, so this claim waits the limit and
    // then returns.
    auto claim = claim_instance_guard(id, "C:\\|C:\\murmelvane.exe", [](std::string) {}, {});
    (*hung)->terminate();
    std::filesystem::remove(ready);
    ASSERT_TRUE(claim) << claim.error();
    EXPECT_EQ(claim->outcome, GuardClaim::Outcome::no_answer);
    EXPECT_FALSE(claim->guard);
    EXPECT_TRUE(claim->error.starts_with("the running shell did not take the hand-over within 5 seconds")) << claim->error;
}

TEST(WinInstanceGuard, AHeldMutexWithoutWindowLetsTheNewStartRunOnItsOwn) {
    const std::string id = mvn::test::unique_name("com.murmelvane.test");
    // The mutex is created owned, under the id with this suffix, and no hand-over window exists.
    // The peer is expected to end with exit code 3 here.
    HANDLE mutex = CreateMutexW(nullptr, TRUE, (std::wstring(id.begin(), id.end()) + L"-sim").c_str());
    ASSERT_TRUE(mutex);
    EXPECT_EQ(run_peer(id, "x"), 3);
    ReleaseMutex(mutex);
    CloseHandle(mutex);
}

}  // namespace
