#include "features/updater/platform.hpp"

namespace mvn::updater {

PlatformIdentity this_platform() {
#if defined(__x86_64__)
    constexpr std::string_view arch = "x86_64";
#elif defined(__aarch64__)
    constexpr std::string_view arch = "aarch64";
#else
    constexpr std::string_view arch = "unknown";
#endif
    // Linux builds are not packaged with an installer.
    return {"linux", arch, "unknown"};
}

}  // namespace mvn::updater
