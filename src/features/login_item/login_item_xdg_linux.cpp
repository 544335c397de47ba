/*
 * Keeps the XDG login item as one desktop entry file. Enabling writes the whole entry from the
 * stored executable and arguments, disabling removes the file, and the query reads the file back
 * for its two "disallowed" keys. The file path is fixed at construction as the autostart folder
 * plus the identifier and ".desktop".
 */
#include "features/login_item/login_item_xdg.hpp"

#include <cerrno>
#include <system_error>

#include "os/system_error.hpp"
#include "os/xdg.hpp"

namespace mvn::login_item {

XdgLoginItem::XdgLoginItem(std::filesystem::path autostart_dir, std::string identifier, std::string product_name,
                           std::string executable, std::vector<std::string> args)
    : file_(std::move(autostart_dir) / (identifier + ".desktop")),
      product_name_(std::move(product_name)),
      executable_(std::move(executable)),
      args_(std::move(args)) {}

namespace {

// Plain arguments ("--autostart") stay as they are; others are quoted.
std::string exec_arg(const std::string& arg) {
    // An empty argument never counts as plain, so it goes through desktop_exec_arg instead of
    // vanishing from Exec. "--autostart" stays as it is, while "a b" is passed on because of its
    // space.
    const bool plain = !arg.empty() && arg.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                                             "0123456789-_./=:,+@") == std::string::npos;
    return plain ? arg : os::desktop_exec_arg(arg);
}

}  // namespace

std::string XdgLoginItem::desktop_entry() const {
    // The executable always goes through desktop_exec_arg, whatever characters its path holds.
    std::string exec = os::desktop_exec_arg(executable_);
    for (const auto& arg : args_) exec += " " + exec_arg(arg);
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=" + product_name_ + "\n"
           "Exec=" + exec + "\n"
           "Terminal=false\n"
           "X-GNOME-Autostart-enabled=true\n";
}

std::expected<void, std::string> XdgLoginItem::enable_login_item() {
    // Rewriting the whole entry also drops a "disallowed" mark, as enabling does on Windows.
    return os::write_file_atomically(file_, desktop_entry());
}

std::expected<void, std::string> XdgLoginItem::disable_login_item() {
    std::error_code ec;
    // A directory in the entry's place is reported as EISDIR rather than removed. A file that is
    // already gone gives ENOENT, so a second disable in a row fails.
    if (std::filesystem::is_directory(file_, ec)) return std::unexpected(os::system_error_text(EISDIR));
    if (!std::filesystem::remove(file_, ec)) return std::unexpected(os::system_error_text(ec ? ec.value() : ENOENT));
    return {};
}

std::expected<bool, std::string> XdgLoginItem::login_item_enabled() {
    std::error_code ec;
    // A directory in the entry's place, or no file at all, reads as not enabled rather than as an
    // error.
    if (std::filesystem::is_directory(file_, ec)) return false;
    auto content = os::read_file_if_exists(file_);
    if (!content) return std::unexpected(content.error());
    if (!*content) return false;
    // Entries written by an earlier copy from another path count as well: Exec is not compared.
    const auto hidden = os::desktop_entry_value(**content, "Desktop Entry", "Hidden");
    const auto gnome_enabled = os::desktop_entry_value(**content, "Desktop Entry", "X-GNOME-Autostart-enabled");
    return hidden != "true" && gnome_enabled != "false";
}

}  // namespace mvn::login_item
