/*
 * Builds the ordered lookup keys: {"windows","x86_64","nsis"} yields "windows-x86_64-nsis", then
 * "windows-x86_64".
 */
#include "features/updater/platform.hpp"

namespace mvn::updater {

std::vector<std::string> platform_keys(const PlatformIdentity& p) {
    const std::string base = std::string(p.target) + "-" + std::string(p.arch);
    if (p.package_kind == "unknown") return {base};
    return {base + "-" + std::string(p.package_kind), base};
}

}  // namespace mvn::updater
