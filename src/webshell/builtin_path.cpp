// plugin:path|* — path text operations for the page, in the platform's own path syntax. Only
// resolve and resolve_directory look outside the text (the current and well-known directories);
// none of them touches a file.
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "os/app_data_dir.hpp"
#include "webshell/builtins.hpp"

namespace mvn::webshell {

namespace {

namespace fs = std::filesystem;

// Paths travel as UTF-8 both ways, whatever the platform's native encoding.
Json text(const fs::path& p) {
    // u8string gives UTF-8 on every platform, so the page sees the same text whether the native
    // path type is narrow or wide.
    const std::u8string utf8 = p.u8string();
    return std::string(utf8.begin(), utf8.end());
}

// The value must be a JSON string, since get_ref on anything else throws; its bytes are read as
// UTF-8.
fs::path from(const Json& value) {
    const auto& utf8 = value.get_ref<const std::string&>();
    return fs::path(std::u8string(utf8.begin(), utf8.end()));
}

// Joins with operator/=, so an absolute part replaces everything before it, e.g. ["a", "/b"] gives
// "/b" on POSIX; an empty array gives an empty path, and the first non-string part fails the whole
// join.
std::expected<fs::path, std::string> joined(const Json& parts) {
    fs::path all;
    for (auto& part : parts) {
        if (!part.is_string()) return std::unexpected(std::string("invalid args `paths`: expected an array of strings"));
        all /= from(part);
    }
    return all;
}

// Looks up one well-known directory by name: appData through the OS helper keyed by the app
// identifier, temp from the filesystem library, home from the environment; other names are errors.
std::expected<fs::path, std::string> directory(App& app, const std::string& name) {
    if (name == "appData") {
        auto dir = os::app_data_dir(app.context().identifier);
        if (!dir) return std::unexpected(dir.error());
        return *dir;
    }
    if (name == "temp") {
        std::error_code ec;
        auto dir = fs::temp_directory_path(ec);
        if (ec) return std::unexpected(ec.message());
        return dir;
    }
    if (name == "home") {
        for (const char* variable : {"HOME", "USERPROFILE"})
            if (const char* value = std::getenv(variable); value && *value) return fs::path(value);
        return std::unexpected(std::string("the home directory is unknown"));
    }
    return std::unexpected("unknown directory `" + name + "`: expected appData, home or temp");
}

}  // namespace

void register_path_commands(CommandMap& commands) {
    commands["plugin:path|basename"] = {
        {{"path", JsonType::string}, {"ext", JsonType::string, true}}, [](App&, const Json& args) -> CommandResult {
            // A path ending in a separator, such as "dir/", has an empty file name and so fails
            // here.
            std::string name = text(from(args["path"]).filename());
            if (name.empty()) return std::unexpected(std::string("the path has no file name"));
            if (args["ext"].is_string()) {
                const std::string ext = args["ext"];
                // The suffix is removed only when the name is strictly longer, so "a.txt" with ext
                // ".txt" gives "a", while a name equal to ext stays whole.
                if (name.size() > ext.size() && name.ends_with(ext)) name.resize(name.size() - ext.size());
            }
            return name;
        }};
    commands["plugin:path|dirname"] = {{{"path", JsonType::string}}, [](App&, const Json& args) -> CommandResult {
        const fs::path p = from(args["path"]);
        // "file" has no parent and a root such as "/" is its own parent, so both fail; "a/b" gives
        // "a".
        if (!p.has_parent_path() || p.parent_path() == p) return std::unexpected(std::string("the path has no parent"));
        return text(p.parent_path());
    }};
    commands["plugin:path|extname"] = {{{"path", JsonType::string}}, [](App&, const Json& args) -> CommandResult {
        const fs::path ext = from(args["path"]).extension();
        if (ext.empty()) return std::unexpected(std::string("the path has no extension"));
        // extension() keeps the leading dot, which substr(1) removes: "x.tar.gz" gives "gz", and
        // ".bashrc" has no extension and fails above.
        return text(ext).get<std::string>().substr(1);
    }};
    commands["plugin:path|is_absolute"] = {{{"path", JsonType::string}}, [](App&, const Json& args) -> CommandResult {
        return from(args["path"]).is_absolute();
    }};
    commands["plugin:path|join"] = {{{"paths", JsonType::array}}, [](App&, const Json& args) -> CommandResult {
        auto p = joined(args["paths"]);
        if (!p) return std::unexpected(p.error());
        return text(*p);
    }};
    commands["plugin:path|normalize"] = {{{"path", JsonType::string}}, [](App&, const Json& args) -> CommandResult {
        // Purely textual: "a/./b/../c" becomes "a/c" without looking at the disk or following
        // links.
        return text(from(args["path"]).lexically_normal());
    }};
    commands["plugin:path|resolve"] = {{{"paths", JsonType::array}}, [](App&, const Json& args) -> CommandResult {
        auto p = joined(args["paths"]);
        if (!p) return std::unexpected(p.error());
        std::error_code ec;
        // Relative paths are made absolute against the process's current directory; ".." is then
        // collapsed textually, not by following symlinks.
        auto absolute = fs::absolute(*p, ec);
        if (ec) return std::unexpected(ec.message());
        return text(absolute.lexically_normal());
    }};
    commands["plugin:path|resolve_directory"] = {
        {{"directory", JsonType::string}, {"path", JsonType::string, true}}, [](App& app, const Json& args) -> CommandResult {
            auto dir = directory(app, args["directory"]);
            if (!dir) return std::unexpected(dir.error());
            // An absolute path here replaces the base directory because of operator/= semantics.
            if (args["path"].is_string()) *dir /= from(args["path"]);
            return text(dir->lexically_normal());
        }};
}

}  // namespace mvn::webshell
