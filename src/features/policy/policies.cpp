/*
 * Reads the organisation's policies from the registry (HKLM before HKCU) or from a JSON file into
 * a Policies set. Each value is checked against its policy_table entry, first its type (flag or
 * text), then checked_text's content rule. Each rejected value becomes one diagnostic line and is
 * left out, so a bad value never replaces a good one. Policies answers flag and text lookups with
 * nullopt when the value is absent or of the other type.
 */
#include "features/policy/policies.hpp"

#include <algorithm>
#include <boost/url/parse.hpp>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <system_error>

#include "util/url.hpp"

namespace mvn::policy {
namespace {

using Json = nlohmann::json;

// Every line sent to the diagnostic starts with this prefix, followed by where the value came
// from.
constexpr std::string_view ignored = "组织策略的值无效，已忽略：";

std::string describe(os::RegType type) {
    switch (type) {
        case os::RegType::sz: return "REG_SZ";
        case os::RegType::expand_sz: return "REG_EXPAND_SZ";
        case os::RegType::binary: return "REG_BINARY";
        case os::RegType::dword: return "REG_DWORD";
        case os::RegType::multi_sz: return "REG_MULTI_SZ";
    }
    // An unknown registry type is reported by its number.
    return "type " + std::to_string(std::uint32_t(type));
}

bool printable_ascii(std::string_view text, bool spaces) {
    // Spaces pass only when spaces is true; control bytes, DEL and bytes from 0x80 up never pass.
    return std::ranges::all_of(text, [spaces](char c) { return (c > ' ' && c < 0x7F) || (spaces && c == ' '); });
}

// The content rule of a text policy; an error names what is wrong.
std::expected<std::string, std::string> checked_text(PolicyId id, std::string text) {
    // Rejected before the per-policy rules, which would otherwise accept an empty string.
    if (text.empty()) return std::unexpected("empty text");
    switch (id) {
        case PolicyId::update_manifest_url:
            if (!acceptable_update_url(text))
                return std::unexpected("not an https address (http only to this machine): " + text);
            break;
        case PolicyId::proxy_server:
            if (!printable_ascii(text, false)) return std::unexpected("not a proxy address: " + text);
            break;
        case PolicyId::proxy_bypass_list:
            if (!printable_ascii(text, true)) return std::unexpected("not a host list: " + text);
            break;
        default: break;
    }
    return text;
}

}  // namespace

// id must be in policy_table: the result of find is dereferenced without a check.
const PolicyEntry& policy_entry(PolicyId id) {
    return *std::ranges::find(policy_table, id, &PolicyEntry::id);
}

std::optional<bool> Policies::flag(PolicyId id) const {
    const auto it = values_.find(id);
    if (it == values_.end() || !std::holds_alternative<bool>(it->second)) return std::nullopt;
    return std::get<bool>(it->second);
}

std::optional<std::string> Policies::text(PolicyId id) const {
    const auto it = values_.find(id);
    if (it == values_.end() || !std::holds_alternative<std::string>(it->second)) return std::nullopt;
    return std::get<std::string>(it->second);
}

bool acceptable_update_url(std::string_view url) {
    if (!util::uri_characters_only(url)) return false;
    const auto parsed = boost::urls::parse_absolute_uri(url);
    if (!parsed || !parsed->has_authority() || parsed->host().empty()) return false;
    if (parsed->scheme_id() == boost::urls::scheme::https) return true;
    if (parsed->scheme_id() != boost::urls::scheme::http) return false;
    const std::string host = parsed->host();
    return host == "127.0.0.1" || host == "[::1]" || host == "localhost";
}

Policies read_registry_policies(os::Registry& machine, os::Registry& user, const PolicyDiagnostic& diagnostic) {
    Policies out;
    const std::pair<os::Registry*, std::string_view> hives[] = {{&machine, "HKLM"}, {&user, "HKCU"}};
    for (const auto& [registry, hive] : hives) {
        const auto key = registry->open_key(std::string(policy_key), os::RegAccess::read);
        if (!key) continue;  // no policies there
        for (const auto& entry : policy_table) {
            // HKLM is read first, so a value found there makes HKCU's value for the same policy
            // unread.
            if (out.holds(entry.id)) continue;  // the machine's value wins
            const auto value = (*key)->query_value(std::string(entry.value_name));
            if (!value) continue;
            const std::string where = std::string(hive) + "\\" + std::string(policy_key) + "\\" + std::string(entry.value_name);
            if (entry.type == PolicyType::flag) {
                // Starts at 2 so a value of the wrong type or size never counts as 0 or 1.
                std::uint32_t number = 2;
                if (value->type == os::RegType::dword && value->data.size() == 4)
                    number = value->data[0] | value->data[1] << 8 | value->data[2] << 16 | std::uint32_t(value->data[3]) << 24;
                if (value->type != os::RegType::dword || value->data.size() != 4) {
                    diagnostic(std::string(ignored) + where + " must be REG_DWORD 0 or 1, is " + describe(value->type));
                } else if (number > 1) {
                    diagnostic(std::string(ignored) + where + " must be REG_DWORD 0 or 1, is " + std::to_string(number));
                } else {
                    out.set(entry.id, number == 1);
                }
                continue;
            }
            // Only REG_SZ is taken for text; REG_EXPAND_SZ is reported as the wrong type.
            if (value->type != os::RegType::sz) {
                diagnostic(std::string(ignored) + where + " must be REG_SZ, is " + describe(value->type));
                continue;
            }
            auto text = checked_text(entry.id, os::reg_sz_text(value->data));
            if (!text)
                diagnostic(std::string(ignored) + where + " " + text.error());
            else
                out.set(entry.id, std::move(*text));
        }
    }
    return out;
}

// A missing file gives empty policies without a line; a directory, a read error or a non-object
// JSON gives one line and empty policies.
Policies read_policy_file(const std::filesystem::path& file, const PolicyDiagnostic& diagnostic) {
    Policies out;
    const auto u8 = file.u8string();
    const std::string where(u8.begin(), u8.end());
    std::error_code error;
    // An error while checking existence also returns false here, so it counts as no file.
    if (!std::filesystem::exists(file, error)) return out;
    std::string bytes;
    if (std::filesystem::is_regular_file(file, error)) {
        std::ifstream in(file, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        if (!in.bad()) error.clear(); else error = std::make_error_code(std::errc::io_error);
    } else {
        error = std::make_error_code(std::errc::invalid_argument);
    }
    // parse with exceptions off gives a discarded value instead of throwing on bad syntax.
    const Json json = error ? Json() : Json::parse(bytes, nullptr, false);
    if (error || json.is_discarded() || !json.is_object()) {
        diagnostic(std::string(ignored) + where + " is not a readable JSON object");
        return out;
    }
    // Each key is looked up by its JSON name; unknown keys and mistyped values are each reported
    // and skipped, and the other keys are still read.
    for (const auto& [key, value] : json.items()) {
        const auto entry = std::ranges::find(policy_table, key, &PolicyEntry::json_key);
        const std::string name = where + " " + key;
        if (entry == policy_table.end()) {
            diagnostic(std::string(ignored) + name + " is no policy of this program");
        } else if (entry->type == PolicyType::flag) {
            if (value.is_boolean())
                out.set(entry->id, value.get<bool>());
            else
                diagnostic(std::string(ignored) + name + " must be true or false, is " + value.type_name());
        } else if (!value.is_string()) {
            diagnostic(std::string(ignored) + name + " must be a string, is " + value.type_name());
        } else if (auto text = checked_text(entry->id, value.get<std::string>()); !text) {
            diagnostic(std::string(ignored) + name + " " + text.error());
        } else {
            out.set(entry->id, std::move(*text));
        }
    }
    return out;
}

}  // namespace mvn::policy
