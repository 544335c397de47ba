// Zip extraction: whatever the archive holds, nothing is ever written outside the target
// folder, no link is created, and an entry name that would leave it is refused.
#include <filesystem>
#include <unistd.h>

#include "check.hpp"
#include "features/updater/zip_extract.hpp"

namespace fs = std::filesystem;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const fs::path sandbox = fs::temp_directory_path() / ("mvn-fuzz-zip-" + std::to_string(::getpid()));
    const fs::path target = sandbox / "a" / "target";
    fs::remove_all(sandbox);
    fs::create_directories(target);
    const fs::path cwd = fs::current_path();
    fs::current_path(sandbox / "a");  // a relative name must not land beside the target either

    (void)mvn::updater::extract_zip({data, size}, target);

    fs::current_path(cwd);
    // Only the target folder beside nothing else, and no link anywhere.
    std::size_t beside = 0;
    for (const auto& entry : fs::directory_iterator(sandbox)) {
        FUZZ_CHECK(entry.path().filename() == "a");
        ++beside;
    }
    for (const auto& entry : fs::directory_iterator(sandbox / "a")) {
        FUZZ_CHECK(entry.path().filename() == "target");
        ++beside;
    }
    FUZZ_CHECK(beside == 2);
    for (const auto& entry : fs::recursive_directory_iterator(target)) FUZZ_CHECK(!entry.is_symlink());
    fs::remove_all(sandbox);

    // Any name: a path it stands for stays relative and never climbs.
    if (const auto path = mvn::updater::zip_entry_path(std::string_view(reinterpret_cast<const char*>(data), size))) {
        FUZZ_CHECK(path->is_relative() && !path->has_root_name() && !path->has_root_directory());
        for (const auto& part : *path) FUZZ_CHECK(part != "..");
    }
    return 0;
}
