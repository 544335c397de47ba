#include "features/login_item/login_item_registry.hpp"

#include <algorithm>

namespace mvn::login_item {

namespace {

std::unexpected<std::string> fail(const os::RegError& error) { return std::unexpected(error.text); }

bool is_text(os::RegType type) {
    return type == os::RegType::sz || type == os::RegType::expand_sz || type == os::RegType::multi_sz;
}

}  // namespace

std::vector<std::uint8_t> approved_record() {
    std::vector<std::uint8_t> record(12, 0);
    record[0] = 0x02;
    return record;
}

std::string login_command_line(const std::string& executable, const std::vector<std::string>& args) {
    std::string line = "\"" + executable + "\"";
    for (const auto& arg : args) line += " " + arg;
    return line;
}

RegistryLoginItem::RegistryLoginItem(std::shared_ptr<os::Registry> registry, std::string entry_name,
                                     std::string command_line)
    : registry_(std::move(registry)), entry_name_(std::move(entry_name)), command_line_(std::move(command_line)) {}

std::expected<void, std::string> RegistryLoginItem::enable_login_item() {
    // Made when missing: a new user profile (or one that some cleaner emptied) may have no Run key
    // until the first program asks for one.
    auto run = registry_->create_key(run_key, os::RegAccess::write);
    if (!run) return fail(run.error());
    if (auto set = (*run)->set_value(entry_name_, os::reg_sz(command_line_)); !set) return fail(set.error());

    // The approval record is the system's; without it (older Windows, or no right to write it)
    // the Run value alone starts the program.
    auto approved = registry_->open_key(startup_approved_run_key, os::RegAccess::write);
    if (!approved) return {};
    if (auto set = (*approved)->set_value(entry_name_, os::RegValue{os::RegType::binary, approved_record()}); !set)
        return fail(set.error());
    return {};
}

std::expected<void, std::string> RegistryLoginItem::disable_login_item() {
    auto run = registry_->open_key(run_key, os::RegAccess::write);
    if (!run) return fail(run.error());
    if (auto deleted = (*run)->delete_value(entry_name_); !deleted) return fail(deleted.error());
    return {};
}

std::expected<bool, std::string> RegistryLoginItem::login_item_enabled() {
    auto run = registry_->open_key(run_key, os::RegAccess::read);
    if (!run) return fail(run.error());
    auto value = (*run)->query_value(entry_name_);
    const bool present = value && is_text(value->type);

    // Only the record's last 8 bytes say whether the user turned the entry off; a missing or
    // shorter record leaves the Run value in charge.
    bool disallowed = false;
    if (auto approved = registry_->open_key(startup_approved_run_key, os::RegAccess::read)) {
        if (auto record = (*approved)->query_value(entry_name_); record && record->data.size() >= 8)
            disallowed = std::any_of(record->data.end() - 8, record->data.end(), [](auto b) { return b != 0; });
    }
    return present && !disallowed;
}

}  // namespace mvn::login_item
