#include "features/updater/platform.hpp"

// The installer kind this build is packaged as ("nsis" or "msi"), set by the build.
#ifndef MVN_PACKAGE_KIND
#define MVN_PACKAGE_KIND "unknown"
#endif

namespace mvn::updater {

PlatformIdentity this_platform() {
#if defined(__x86_64__) || defined(_M_X64)
    constexpr std::string_view arch = "x86_64";
#elif defined(__aarch64__) || defined(_M_ARM64)
    constexpr std::string_view arch = "aarch64";
#else
    constexpr std::string_view arch = "i686";
#endif
    return {"windows", arch, MVN_PACKAGE_KIND};
}

}  // namespace mvn::updater
