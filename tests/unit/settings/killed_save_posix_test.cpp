// A save cut short by the process's death leaves the file whole: a saver is killed with SIGKILL
// at random moments a few hundred times, and the file always holds one of the two texts a save
// writes. The temporaries such deaths leave are cleared by a later save once they are stale.
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <random>
#include <string>
#include <vector>

#include "features/settings/shell_settings.hpp"
#include "features/window_state/window_state.hpp"
#include "support/scratch.hpp"
#include "util/replace_file.hpp"
#include "helper_paths.hpp"

extern char** environ;

namespace {

using mvn::window_state::WindowState;

// Starts the saver on the file and kills it after a few whole saves (none, at times: killed
// while starting) plus a random moment of the next one.
void kill_a_saver(const char* kind, const std::filesystem::path& file, std::mt19937& random) {
    int out[2];
    ASSERT_EQ(::pipe(out), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    const std::string path = file.string();
    char* argv[] = {const_cast<char*>(MVN_STATE_SAVER), const_cast<char*>(kind), const_cast<char*>(path.c_str()),
                    nullptr};
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, MVN_STATE_SAVER, &actions, nullptr, argv, environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);

    const int saves = std::uniform_int_distribution<int>(0, 3)(random);
    for (int seen = 0; seen < saves;) {
        char buffer[64];
        const auto n = ::read(out[0], buffer, sizeof buffer);
        ASSERT_GT(n, 0) << "the saver ended before it was killed";
        for (ssize_t i = 0; i < n; ++i) seen += buffer[i] == '\n';
    }
    ::usleep(std::uniform_int_distribution<unsigned>(0, 400)(random));
    ::kill(pid, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ::close(out[0]);
}

std::vector<std::filesystem::path> temporaries_of(const std::filesystem::path& file) {
    std::vector<std::filesystem::path> found;
    for (const auto& entry : std::filesystem::directory_iterator(file.parent_path()))
        if (mvn::util::is_temporary_of(file, entry.path())) found.push_back(entry.path());
    return found;
}

TEST(KilledSave, LeavesTheOldOrTheNewFileAndItsLeftoversAreClearedLater) {
    const WindowState windows[] = {{mvn::webshell::PhysicalPosition{-50, 20}, {960, 640}, true, 0.5},
                                   {std::nullopt, {1280, 800}, false, 2.0}};
    const struct {
        const char* kind;
        const char* file;
        std::string texts[2];
        void (*save_first)(const std::filesystem::path&);
    } cases[] = {
        {"settings", mvn::settings::shell_settings_file_name, {R"({"closeToTray":true})", R"({"closeToTray":false})"},
         [](const std::filesystem::path& file) { mvn::settings::save_shell_settings(file, true); }},
        {"window-state", mvn::window_state::window_state_file_name,
         {mvn::window_state::window_state_json(windows[0]), mvn::window_state::window_state_json(windows[1])},
         [](const std::filesystem::path& file) {
             mvn::window_state::save_window_state(file, {std::nullopt, {1280, 800}, false, 2.0});
         }},
    };
    const unsigned start = std::random_device{}();
    SCOPED_TRACE("random start " + std::to_string(start));
    std::mt19937 random(start);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        const mvn::test::TempDir dir;
        const auto file = dir / c.file;
        c.save_first(file);
        for (int round = 0; round < 300; ++round) {
            ASSERT_NO_FATAL_FAILURE(kill_a_saver(c.kind, file, random));
            const std::string text = mvn::test::read_file(file);
            ASSERT_TRUE(text == c.texts[0] || text == c.texts[1]) << "round " << round << ": " << text;
        }

        // What the killed saves left is cleared by the next save once it is stale; a younger one
        // may belong to a save still under way and stays.
        const auto leftovers = temporaries_of(file);
        const auto stale = std::filesystem::file_time_type::clock::now() - mvn::util::stale_temporary_age -
                           std::chrono::minutes(1);
        for (const auto& leftover : leftovers) std::filesystem::last_write_time(leftover, stale);
        const auto young = dir / (std::string(c.file) + ".42.tmp");
        mvn::test::write_file(young, "");
        c.save_first(file);
        EXPECT_EQ(temporaries_of(file), std::vector{young}) << leftovers.size() << " left by killed saves";
    }
}

// Only this file's own temporaries are ever removed, and only stale ones.
TEST(KilledSave, OnlyTheFilesOwnStaleTemporariesAreRemoved) {
    const mvn::test::TempDir dir;
    const auto file = dir / "window-state.json";
    const auto stale = std::filesystem::file_time_type::clock::now() - mvn::util::stale_temporary_age -
                       std::chrono::minutes(1);
    const struct {
        const char* name;
        bool old;
        bool removed;
    } cases[] = {
        {"window-state.json.123456789.tmp", true, true},
        {"window-state.json.123456789.tmp", false, false},
        {"window-state.json.12a.tmp", true, false},
        {"window-state.json..tmp", true, false},
        {"window-state.json.123.tmp.bak", true, false},
        {"window-state.json.123", true, false},
        {"shell-settings.json.123.tmp", true, false},
        {"other.123.tmp", true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.old ? " (stale)" : " (young)"));
        const auto path = dir / c.name;
        mvn::test::write_file(path, "left over");
        if (c.old) std::filesystem::last_write_time(path, stale);
        ASSERT_TRUE(mvn::window_state::save_window_state(file, {std::nullopt, {800, 600}, false, 1.0}));
        EXPECT_EQ(std::filesystem::exists(path), !c.removed);
        std::filesystem::remove(path);
    }
}

}  // namespace
