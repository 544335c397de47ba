/*
 * Turns the JSON permission configuration into a flat grant table and then into C++ source text.
 * resolve_acl first reads every manifest under permissions, collecting each owner's command keys
 * and its permissions: the allow-/deny- pair made for every command and the named ones in the
 * file. Then, for each capability file under capabilities, it expands the permission references
 * into those permissions. It emits one grant per allowed command and origin, and gathers every
 * denied command into one sorted list. emit_acl renders the result as constexpr arrays plus an
 * initialiser whose spans cover them, and any rejected input throws AclError naming the file.
 */
#include "acl.hpp"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>

#include "emit.hpp"

namespace context_gen {

namespace {

using nlohmann::json;
namespace fs = std::filesystem;

// Manifest key that colon-free references in a capability resolve against; read_manifests refuses
// a directory that does not define it.
constexpr std::string_view app_manifest = "__app-acl__";

struct Permission {
    std::vector<std::string> allow;  // command keys
    std::vector<std::string> deny;
};

// file is kept so that errors found while expanding a default set name the manifest that holds it.
// default_set stays unset unless the file has a "default" key, and an empty list there still
// counts as a default set.
struct Manifest {
    std::string file;
    std::map<std::string, Permission> permissions;
    std::optional<std::vector<std::string>> default_set;
};

// Parse errors are rethrown as AclError prefixed with the path, so callers only ever see AclError
// from here.
json read_json(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw AclError("cannot read " + path.string());
    try {
        return json::parse(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    } catch (const json::exception& e) {
        throw AclError(path.string() + ": " + e.what());
    }
}

// Only regular .json files directly in dir are taken, sorted by path so manifests are read and
// grants are produced in the same order on every run.
std::vector<fs::path> json_files(const fs::path& dir) {
    std::vector<fs::path> files;
    if (!fs::is_directory(dir)) throw AclError("missing directory " + dir.string());
    for (auto& entry : fs::directory_iterator(dir))
        if (entry.is_regular_file() && entry.path().extension() == ".json") files.push_back(entry.path());
    std::ranges::sort(files);
    return files;
}

// An absent key gives an empty list unless required. A present key must be an array whose every
// element is a non-empty string, otherwise the whole run fails.
std::vector<std::string> strings(const json& doc, const char* key, const std::string& file, bool required = false) {
    auto it = doc.find(key);
    if (it == doc.end()) {
        if (required) throw AclError(file + ": \"" + key + "\" is missing");
        return {};
    }
    if (!it->is_array()) throw AclError(file + ": \"" + key + "\" must be an array of strings");
    std::vector<std::string> out;
    for (auto& v : *it) {
        if (!v.is_string() || v.get<std::string>().empty())
            throw AclError(file + ": \"" + key + "\" must be an array of non-empty strings");
        out.push_back(v.get<std::string>());
    }
    return out;
}

// Builds generated permission ids: read_file becomes read-file, as in allow-read-file.
std::string kebab(std::string name) {
    std::ranges::replace(name, '_', '-');
    return name;
}

// Command keys are qualified by the file's "group": with group fs, command read_file becomes
// plugin:fs|read_file, and with no group it stays read_file. A permission's allow and deny entries
// get the same qualification and are checked against all_commands, which holds this file's
// commands and those of files read before it.
std::map<std::string, Manifest> read_manifests(const fs::path& dir, std::set<std::string>& all_commands) {
    std::map<std::string, Manifest> manifests;
    for (auto& path : json_files(dir)) {
        const std::string file = path.string();
        const json doc = read_json(path);
        if (!doc.is_object() || !doc.contains("manifest") || !doc["manifest"].is_string())
            throw AclError(file + ": \"manifest\" must name the owner");
        const std::string key = doc["manifest"];
        // Two files may not claim the same manifest key, whatever their file names.
        if (manifests.contains(key)) throw AclError(file + ": manifest " + key + " defined twice");
        Manifest m{file, {}, std::nullopt};
        const std::string group = doc.value("group", "");
        auto command_key = [&](const std::string& name) { return group.empty() ? name : "plugin:" + group + "|" + name; };
        // Rejects a second permission with the same id in one manifest, including a named
        // permission that clashes with a generated allow- or deny- id.
        auto add = [&](const std::string& id, Permission p) {
            if (!m.permissions.emplace(id, std::move(p)).second)
                throw AclError(file + ": permission " + id + " defined twice");
        };
        const auto commands = strings(doc, "commands", file);
        for (auto& c : commands) {
            all_commands.insert(command_key(c));
            add("allow-" + kebab(c), {{command_key(c)}, {}});
            add("deny-" + kebab(c), {{}, {command_key(c)}});
        }
        for (auto& p : doc.value("permissions", json::array())) {
            if (!p.is_object() || !p.contains("identifier") || !p["identifier"].is_string())
                throw AclError(file + ": every permission needs an \"identifier\"");
            Permission permission;
            for (auto& c : strings(p, "allow", file)) permission.allow.push_back(command_key(c));
            for (auto& c : strings(p, "deny", file)) permission.deny.push_back(command_key(c));
            for (auto& c : permission.allow)
                if (!all_commands.contains(c)) throw AclError(file + ": permission allows unknown command " + c);
            for (auto& c : permission.deny)
                if (!all_commands.contains(c)) throw AclError(file + ": permission denies unknown command " + c);
            add(p["identifier"], std::move(permission));
        }
        if (doc.contains("default")) m.default_set = strings(doc, "default", file);
        manifests.emplace(key, std::move(m));
    }
    // Checked after every file is read, so the shell's own manifest may sit in any file.
    if (!manifests.contains(std::string(app_manifest)))
        throw AclError(dir.string() + ": no manifest " + std::string(app_manifest) + " for the shell's own commands");
    return manifests;
}

// Expands a reference ("allow-x" within the referring manifest, "<manifest>:<id>" elsewhere,
// "<manifest>:default" for a default set) down to permissions, in order.
void expand(const std::map<std::string, Manifest>& manifests, const std::string& ref, const std::string& within,
            const std::string& where, std::vector<std::string>& trail, std::vector<const Permission*>& out) {
    // The split is at the last colon, so only the id must be colon-free. fs:allow-read-file gives
    // manifest fs and id allow-read-file, while allow-read-file alone is looked up in within.
    const auto colon = ref.rfind(':');
    const std::string manifest_key = colon == std::string::npos ? within : ref.substr(0, colon);
    const std::string id = colon == std::string::npos ? ref : ref.substr(colon + 1);
    auto m = manifests.find(manifest_key);
    if (m == manifests.end()) throw AclError(where + ": unknown permission " + ref + " (no manifest " + manifest_key + ")");
    const std::string full = manifest_key + ":" + id;
    // trail holds the default sets being expanded on the current path, so a default set that
    // reaches itself, directly or through others, is rejected instead of recursing without end.
    if (std::ranges::find(trail, full) != trail.end()) throw AclError(where + ": permission set " + full + " refers to itself");
    if (id == "default") {
        if (!m->second.default_set) throw AclError(where + ": manifest " + manifest_key + " has no default set");
        trail.push_back(full);
        // Entries of a default set resolve against their own manifest, and errors in them name
        // that manifest's file rather than the capability.
        for (auto& inner : *m->second.default_set) expand(manifests, inner, manifest_key, m->second.file, trail, out);
        trail.pop_back();
        return;
    }
    auto p = m->second.permissions.find(id);
    if (p == m->second.permissions.end()) throw AclError(where + ": unknown permission " + ref);
    // Nothing is de-duplicated here, so a permission reached through two references is added
    // twice.
    out.push_back(&p->second);
}

// Equal label lists share one array, because the map is keyed by content and a new list is named
// by the count so far (acl_labels_0 for the first). An empty list becomes an empty span with no
// array.
std::string label_array(std::map<std::vector<std::string>, std::string>& arrays, const std::vector<std::string>& labels) {
    if (labels.empty()) return "{}";
    auto [it, added] = arrays.try_emplace(labels, "acl_labels_" + std::to_string(arrays.size()));
    return "std::span<const std::string_view>(" + it->second + ")";
}

// Each value goes through cpp_string, so any bytes come out as an exact literal.
std::string string_array(const std::string& name, const std::vector<std::string>& values) {
    std::string out = "constexpr std::string_view " + name + "[] = {";
    for (auto& v : values) out += "\n    " + cpp_string(v) + "sv,";
    if (values.empty()) out += "\"\"sv";  // arrays cannot be empty; the span says how many count
    return out + "\n};\n";
}

}  // namespace

ResolvedAcl resolve_acl(const std::string& config_dir) {
    std::set<std::string> all_commands;
    const auto manifests = read_manifests(fs::path(config_dir) / "permissions", all_commands);
    ResolvedAcl acl;
    std::set<std::string> denied;
    for (auto& path : json_files(fs::path(config_dir) / "capabilities")) {
        const std::string file = path.string();
        const json cap = read_json(path);
        if (!cap.is_object()) throw AclError(file + ": a capability is a JSON object");
        // A capability must name at least one window or webview label and must state local
        // explicitly; remote may be absent.
        const auto windows = strings(cap, "windows", file);
        const auto webviews = strings(cap, "webviews", file);
        if (windows.empty() && webviews.empty()) throw AclError(file + ": a capability names windows or webviews");
        if (!cap.contains("local") || !cap["local"].is_boolean()) throw AclError(file + ": \"local\" must be true or false");
        const bool local = cap["local"];
        const auto remote = strings(cap, "remote", file);
        for (auto& url : remote) {
            const auto sep = url.find("://");
            if (sep == std::string::npos || sep == 0 || sep + 3 == url.size())
                throw AclError(file + ": remote URL pattern " + url + " must be scheme://host[...]");
        }
        std::vector<const Permission*> permissions;
        std::vector<std::string> trail;
        // permissions is required but may be empty. The trail is shared by all of this
        // capability's references and is empty again after each top-level expansion.
        for (auto& ref : strings(cap, "permissions", file, true))
            expand(manifests, ref, std::string(app_manifest), file, trail, permissions);
        for (const Permission* p : permissions) {
            for (auto& command : p->allow) {
                // Each allowed command gives one local grant when local is true, plus one per
                // remote pattern. local true with two patterns yields three grants per command;
                // local false with no patterns yields none.
                if (local) acl.grants.push_back({command, true, "", windows, webviews});
                for (auto& url : remote) acl.grants.push_back({command, false, url, windows, webviews});
            }
            // Denials from every capability go into one set with no window or origin attached, and
            // come out sorted and without duplicates.
            denied.insert(p->deny.begin(), p->deny.end());
        }
    }
    acl.denied.assign(denied.begin(), denied.end());
    acl.commands.assign(all_commands.begin(), all_commands.end());
    return acl;
}

AclSource emit_acl(const ResolvedAcl& acl) {
    std::map<std::vector<std::string>, std::string> label_arrays;
    // The grant rows are built first because label_array names the label arrays as it meets them;
    // those arrays are then written ahead of the grants that point at them.
    std::string grants = "constexpr GrantData acl_grants[] = {\n";
    for (auto& g : acl.grants)
        grants += "    {" + cpp_string(g.command) + "sv, " + (g.local ? "true" : "false") + ", " +
                  cpp_string(g.remote_pattern) + "sv, " + label_array(label_arrays, g.windows) + ", " +
                  label_array(label_arrays, g.webviews) + "},\n";
    // A placeholder row keeps the array non-empty, while the initialiser's span uses the real
    // count of zero, so the row is never seen.
    if (acl.grants.empty()) grants += "    {\"\"sv, false, \"\"sv, {}, {}},\n";
    grants += "};\n";
    AclSource source;
    for (auto& [labels, name] : label_arrays) source.arrays += string_array(name, labels);
    source.arrays += grants + string_array("acl_denied", acl.denied) + string_array("acl_commands", acl.commands);
    source.initialiser = "{std::span<const GrantData>(acl_grants, " + std::to_string(acl.grants.size()) +
                         "), std::span<const std::string_view>(acl_denied, " + std::to_string(acl.denied.size()) +
                         "), std::span<const std::string_view>(acl_commands, " + std::to_string(acl.commands.size()) +
                         ")}";
    return source;
}

}  // namespace context_gen
