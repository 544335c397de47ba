/*
 * Writes one desktop entry that covers every scheme, then sets each scheme's default in
 * mimeapps.list. Both files are written atomically and in that order, so mimeapps.list is only
 * changed once the entry it names has been written. A mimeapps.list that does not exist yet starts
 * as empty text.
 */
#include "features/deep_link/url_scheme.hpp"

#include "os/xdg.hpp"

namespace mvn::deep_link {

std::expected<void, std::string> register_url_schemes_xdg(const XdgSchemeFiles& files, std::string_view identifier,
                                                          std::string_view product_name, const std::string& executable,
                                                          const std::vector<std::string>& schemes) {
    const std::string desktop_id = std::string(identifier) + ".desktop";
    std::string mime_types;
    // Schemes {"a", "b"} give "x-scheme-handler/a;x-scheme-handler/b;", with a semicolon after
    // each type.
    for (const auto& scheme : schemes) mime_types += "x-scheme-handler/" + scheme + ";";
    // Not shown in application menus: it exists to receive links.
    const std::string entry = "[Desktop Entry]\n"
                              "Type=Application\n"
                              "Name=" + std::string(product_name) + "\n"
                              "Exec=" + os::desktop_exec_arg(executable) + " %u\n"
                              "MimeType=" + mime_types + "\n"
                              "NoDisplay=true\n"
                              "Terminal=false\n";
    // A failed write stops here, before mimeapps.list is read or changed.
    if (auto written = os::write_file_atomically(files.applications_dir / desktop_id, entry); !written) return written;

    auto list = os::read_file_if_exists(files.mimeapps_list);
    if (!list) return std::unexpected(list.error());
    std::string content = list->value_or("");
    for (const auto& scheme : schemes)
        content = os::with_desktop_entry_value(content, "Default Applications", "x-scheme-handler/" + scheme, desktop_id);
    return os::write_file_atomically(files.mimeapps_list, content);
}

}  // namespace mvn::deep_link
