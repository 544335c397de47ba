/*
 * Keeps a registry as a tree of shared Nodes under root_, where each path is split on backslashes
 * into ASCII-lowercased parts and each lookup walks the children maps one part at a time. open_key
 * and create_key check the path's form, whether the key exists and its read-only flag, then hand
 * out a MemoryKey that holds the node and the access it was opened with. The setup calls add_key,
 * put and set_read_only create missing keys without any checks. remove_key marks the removed
 * subtree deleted, so handles still open on it fail from then on. windows_registry_error turns
 * each failure code into Windows' text.
 */
#include "os/registry_memory.hpp"

#include <utility>
#include <vector>

namespace mvn::os {

namespace {

// The codes these registry calls report; windows_registry_error gives each its text, and any other
// code gets "Unknown error.".
constexpr int error_file_not_found = 2;
constexpr int error_access_denied = 5;
constexpr int error_bad_pathname = 161;
constexpr int error_key_deleted = 1018;

// Registry names are case-insensitive; ASCII folding covers every name the shell uses.
std::string fold(const std::string& name) {
    // Only A–Z are lowered and other bytes pass through, so "RunOnce" and "runonce" name the same
    // entry.
    std::string out = name;
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return out;
}

// An empty path gives no parts and stands for the root; any empty part makes the whole path
// invalid, so "A\\\\B" (doubled separator), "\\A" and "A\\" all give nullopt, while
// "Software\\Mvn" gives {"software", "mvn"}.
std::optional<std::vector<std::string>> split_path(const std::string& path) {
    std::vector<std::string> parts;
    if (path.empty()) return parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = path.find('\\', start);
        // When no separator is left, end is npos and the rest of the path becomes the last part.
        std::string part = path.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (part.empty()) return std::nullopt;
        parts.push_back(fold(part));
        if (end == std::string::npos) return parts;
        start = end + 1;
    }
}

// read_write counts as both reading and writing.
bool reads(RegAccess a) { return a == RegAccess::read || a == RegAccess::read_write; }
bool writes(RegAccess a) { return a == RegAccess::write || a == RegAccess::read_write; }

std::unexpected<RegError> fail(int code) { return std::unexpected(windows_registry_error(code)); }

}  // namespace

// Nodes are shared so that a MemoryKey keeps its node alive after remove_key has detached it from
// the tree; the deleted flag is what tells such a handle its key is gone.
struct MemoryRegistry::Node {
    std::map<std::string, std::shared_ptr<Node>> children;  // by folded name
    std::map<std::string, RegValue> values;                 // by folded name; "" is the default value
    bool read_only = false;
    bool deleted = false;

    // Recurses so that handles opened on any subkey of a removed key fail as well, not only
    // handles on the key itself.
    void mark_deleted() {
        deleted = true;
        for (auto& [name, child] : children) child->mark_deleted();
    }
};

namespace {

using Node = MemoryRegistry::Node;

// A handle checks the access it was opened with, as Windows does, not the key's current rights.
class MemoryKey final : public RegKey {
public:
    // Each operation checks the handle's access before the deleted flag, so a read-only handle on
    // a removed key reports access denied rather than key deleted.
    MemoryKey(std::shared_ptr<Node> node, RegAccess access) : node_(std::move(node)), access_(access) {}

    RegResult<> set_value(const std::string& name, const RegValue& value) override {
        if (!writes(access_)) return fail(error_access_denied);
        if (node_->deleted) return fail(error_key_deleted);
        node_->values[fold(name)] = value;
        return {};
    }

    RegResult<RegValue> query_value(const std::string& name) const override {
        if (!reads(access_)) return fail(error_access_denied);
        if (node_->deleted) return fail(error_key_deleted);
        auto it = node_->values.find(fold(name));
        // A name never set reports "file not found"; the empty name is the key's default value.
        if (it == node_->values.end()) return fail(error_file_not_found);
        return it->second;
    }

    RegResult<> delete_value(const std::string& name) override {
        if (!writes(access_)) return fail(error_access_denied);
        if (node_->deleted) return fail(error_key_deleted);
        // erase returns how many entries it removed, and zero means the value did not exist.
        if (node_->values.erase(fold(name)) == 0) return fail(error_file_not_found);
        return {};
    }

private:
    std::shared_ptr<Node> node_;
    RegAccess access_;
};

// Returns nullptr at the first missing part; no parts yields the root itself.
std::shared_ptr<Node> find(const std::shared_ptr<Node>& root, const std::vector<std::string>& parts) {
    std::shared_ptr<Node> node = root;
    for (const auto& part : parts) {
        auto it = node->children.find(part);
        if (it == node->children.end()) return nullptr;
        node = it->second;
    }
    return node;
}

// Setup path: operator[] inserts an empty pointer for a new name, which is then filled. Read-only
// flags are ignored here.
std::shared_ptr<Node> find_or_add(const std::shared_ptr<Node>& root, const std::vector<std::string>& parts) {
    std::shared_ptr<Node> node = root;
    for (const auto& part : parts) {
        auto& child = node->children[part];
        if (!child) child = std::make_shared<Node>();
        node = child;
    }
    return node;
}

// A malformed path becomes no parts, so the test-side calls then act on the root.
std::vector<std::string> must_split(const std::string& path) {
    auto parts = split_path(path);
    return parts ? *parts : std::vector<std::string>{};
}

}  // namespace

RegError windows_registry_error(int code) {
    std::string description;
    switch (code) {
        case error_file_not_found: description = "The system cannot find the file specified."; break;
        case error_access_denied: description = "Access is denied."; break;
        case error_bad_pathname: description = "The specified path is invalid."; break;
        case error_key_deleted:
            description = "Illegal operation attempted on a registry key that has been marked for deletion.";
            break;
        default: description = "Unknown error."; break;
    }
    return RegError{code, description + " (os error " + std::to_string(code) + ")"};
}

MemoryRegistry::MemoryRegistry() : root_(std::make_shared<Node>()) {}
MemoryRegistry::~MemoryRegistry() = default;

// Never creates anything. A read-only key still opens for reading but refuses write and read_write
// access.
RegResult<std::unique_ptr<RegKey>> MemoryRegistry::open_key(const std::string& path, RegAccess access) {
    auto parts = split_path(path);
    if (!parts) return fail(error_bad_pathname);
    auto node = find(root_, *parts);
    if (!node) return fail(error_file_not_found);
    if (writes(access) && node->read_only) return fail(error_access_denied);
    return std::make_unique<MemoryKey>(node, access);
}

// Walks existing keys even through read-only ones and only refuses when a new child would be added
// under a read-only key. Subkeys created before that refusal stay in the tree. For example, with A
// read-only, "A\\B" opens for reading when B exists and fails with access denied when B is
// missing.
RegResult<std::unique_ptr<RegKey>> MemoryRegistry::create_key(const std::string& path, RegAccess access) {
    auto parts = split_path(path);
    if (!parts) return fail(error_bad_pathname);
    std::shared_ptr<Node> node = root_;
    for (const auto& part : *parts) {
        auto it = node->children.find(part);
        if (it != node->children.end()) {
            node = it->second;
            continue;
        }
        if (node->read_only) return fail(error_access_denied);  // creating a subkey needs write access
        auto child = std::make_shared<Node>();
        node->children.emplace(part, child);
        node = child;
    }
    // An existing read-only key refuses write access here just as in open_key.
    if (writes(access) && node->read_only) return fail(error_access_denied);
    return std::make_unique<MemoryKey>(node, access);
}

void MemoryRegistry::add_key(const std::string& path) { find_or_add(root_, must_split(path)); }

// A root or malformed path does nothing, and neither does a missing parent or key. The subtree is
// marked deleted before it is detached, so every handle still open on it sees the deleted flag.
void MemoryRegistry::remove_key(const std::string& path) {
    auto parts = must_split(path);
    if (parts.empty()) return;
    const std::string last = parts.back();
    parts.pop_back();
    auto parent = find(root_, parts);
    if (!parent) return;
    auto it = parent->children.find(last);
    if (it == parent->children.end()) return;
    it->second->mark_deleted();
    parent->children.erase(it);
}

bool MemoryRegistry::has_key(const std::string& path) const { return find(root_, must_split(path)) != nullptr; }

// Creates the key when it is missing, so a test can make a key read-only before anything else
// exists.
void MemoryRegistry::set_read_only(const std::string& path, bool read_only) {
    find_or_add(root_, must_split(path))->read_only = read_only;
}

void MemoryRegistry::put(const std::string& path, const std::string& name, RegValue value) {
    find_or_add(root_, must_split(path))->values[fold(name)] = std::move(value);
}

// Reads straight from the tree without any access check; removed keys are no longer reachable, so
// it returns nullopt for them.
std::optional<RegValue> MemoryRegistry::get(const std::string& path, const std::string& name) const {
    auto node = find(root_, must_split(path));
    if (!node) return std::nullopt;
    auto it = node->values.find(fold(name));
    if (it == node->values.end()) return std::nullopt;
    return it->second;
}

}  // namespace mvn::os
