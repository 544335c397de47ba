// The settings file: any bytes read as a yes or a no without harm; only a file that says
// closeToTray is false reads as false; what is saved reads back as saved, in one of two texts.
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <unistd.h>

#include "check.hpp"
#include "features/settings/shell_settings.hpp"

namespace {

std::string read(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace mvn::settings;
    static const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("mvn-fuzz-settings-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const auto path = dir / shell_settings_file_name;
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data), std::streamsize(size));

    const bool loaded = load_shell_settings(path);
    const std::string_view text = as_text(data, size);
    if (!loaded) {
        const auto json = nlohmann::json::parse(text, nullptr, false);
        FUZZ_CHECK(json.is_object() && json.contains("closeToTray") && json.at("closeToTray") == false);
    }
    FUZZ_CHECK(read(path) == text);  // loading never writes

    save_shell_settings(path, loaded);
    FUZZ_CHECK(read(path) == (loaded ? R"({"closeToTray":true})" : R"({"closeToTray":false})"));
    FUZZ_CHECK(load_shell_settings(path) == loaded);
    FUZZ_CHECK(std::distance(std::filesystem::directory_iterator(dir), std::filesystem::directory_iterator()) == 1);
    return 0;
}
