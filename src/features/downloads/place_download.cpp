#include "features/downloads/place_download.hpp"

#include <set>

#include "features/downloads/download_name.hpp"
#include "os/rename_no_replace.hpp"

namespace mvn::downloads {

namespace fs = std::filesystem;

std::expected<std::string, std::string> place_download(const fs::path& partial, const fs::path& dir,
                                                       const std::string& name,
                                                       const std::function<bool(const std::string&)>& taken) {
    const auto own_name = partial.filename().u8string();
    const std::string own(own_name.begin(), own_name.end());
    std::set<std::string> refused;  // names the rename found taken although they looked free
    auto in_use = [&](const std::string& n) { return n != own && (refused.contains(n) || taken(n)); };
    // Each round either lands or rules out one more name; a folder that keeps filling up as
    // fast as names are tried is given up on.
    for (int round = 0; round < 1000; ++round) {
        const std::string candidate = free_name(name, in_use);
        auto renamed = os::rename_no_replace(partial, dir / fs::u8path(candidate));
        if (!renamed) return std::unexpected(renamed.error());
        if (*renamed) return candidate;
        refused.insert(candidate);
    }
    return std::unexpected(std::string("no free name for ") + name);
}

}  // namespace mvn::downloads
