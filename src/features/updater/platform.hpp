#pragma once
// Who is asking for updates: the running program's target, architecture and package kind,
// which form the request URL and pick the manifest's platform entry.
#include <string>
#include <string_view>
#include <vector>

namespace mvn::updater {

struct PlatformIdentity {
    std::string_view target;        // "windows", "linux"
    std::string_view arch;          // "x86_64", ...
    std::string_view package_kind;  // "nsis" or "msi" as packaged; "unknown" when none was recorded
};

// This build's identity (a platform file).
PlatformIdentity this_platform();

// The manifest keys to look up, in order: target-arch-kind (unless the kind is unknown),
// then target-arch.
std::vector<std::string> platform_keys(const PlatformIdentity& platform);

}  // namespace mvn::updater
