// After prepare_process, a DLL asked for by name is not taken from the current folder, where a
// download or a shared folder could have put one.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "app/process_start.hpp"
#include "os/win_test_support.hpp"

namespace {

TEST(ProcessStart, ADllInTheCurrentFolderIsNeverLoadedByName) {
    // A real DLL of the build: the fake WebView2 loader, under a name nothing else has.
    const auto source = mvn::test::peer_path().parent_path().parent_path() / "helpers" / "fake_webview2" /
                        "WebView2Loader.dll";
    ASSERT_TRUE(std::filesystem::exists(source)) << source;
    const auto dir = std::filesystem::temp_directory_path() / mvn::test::unique_name("mvn-dll");
    std::filesystem::create_directories(dir);
    const std::wstring name = L"mvn-planted-" + std::to_wstring(GetCurrentProcessId()) + L".dll";
    std::filesystem::copy_file(source, dir / name);

    wchar_t old_cwd[MAX_PATH];
    GetCurrentDirectoryW(MAX_PATH, old_cwd);
    SetCurrentDirectoryW(dir.c_str());
    mvn::app::prepare_process();
    HMODULE planted = LoadLibraryW(name.c_str());
    SetCurrentDirectoryW(old_cwd);
    EXPECT_EQ(planted, nullptr) << "loaded from the current folder";
    if (planted) FreeLibrary(planted);
    // What the shell loads by name from System32 still loads.
    HMODULE system = LoadLibraryW(L"version.dll");
    EXPECT_NE(system, nullptr);
    if (system) FreeLibrary(system);
    std::filesystem::remove_all(dir);
}

}  // namespace
