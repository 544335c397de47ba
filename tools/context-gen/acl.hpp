#pragma once
// Resolution of the page permission files (config/permissions: one manifest per owner;
// config/capabilities: what the windows' pages are granted) into the grant table.
#include <stdexcept>
#include <string>
#include <vector>

namespace context_gen {

struct ResolvedGrant {
    std::string command;  // command key: bare, or "plugin:<group>|<command>"
    bool local = false;
    std::string remote_pattern;  // when not local
    std::vector<std::string> windows;
    std::vector<std::string> webviews;
};

struct ResolvedAcl {
    std::vector<ResolvedGrant> grants;  // capabilities in file-name order, references in order
    std::vector<std::string> denied;    // sorted
    std::vector<std::string> commands;  // every command key the manifests define, sorted
};

struct AclError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Throws AclError naming the file and what is wrong.
ResolvedAcl resolve_acl(const std::string& config_dir);

// The generated C++ definitions of the table: an AclData initialiser expression plus the
// arrays it refers to (written before it).
struct AclSource {
    std::string arrays;
    std::string initialiser;
};
AclSource emit_acl(const ResolvedAcl& acl);

}  // namespace context_gen
