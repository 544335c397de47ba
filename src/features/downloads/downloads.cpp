/*
 * Screens each download the main window starts and carries it from a partial file to its final
 * name. attach_downloads turns away sources that download_allowed refuses and makes a Download for
 * the rest. The web view asks that Download for a destination, where it reserves a free name and
 * returns the .part path. It later reports the outcome, on which the Download renames or removes
 * the partial file and shows a toast. dir_, name_ and partial_ carry state from destination() to
 * finished().
 */
#include "features/downloads/downloads.hpp"

#include <system_error>

#include "features/downloads/download_name.hpp"
#include "features/downloads/place_download.hpp"
#include "features/downloads/reveal.hpp"
#include "features/main_window/navigation_rule.hpp"
#include "features/notifications/toast.hpp"
#include "os/download_dir.hpp"
#include "util/diagnostic.hpp"
#include "util/url.hpp"
#include "webshell/context_data.hpp"

namespace mvn::downloads {

namespace fs = std::filesystem;
using webshell::App;
using webshell::Result;

namespace {

// Addresses in log lines, cut short (a data: address can be megabytes).
std::string shown(std::string_view url) {
    // A 300-byte address is logged as its first 200 bytes followed by an ellipsis.
    constexpr std::size_t most = 200;
    return url.size() <= most ? std::string(url) : std::string(url.substr(0, most)) + "…";
}

bool taken(const fs::path& dir, const std::string& name) {
    std::error_code error;
    // symlink_status counts a dangling link as taken; when the check itself fails, the returned
    // status makes exists() false, so the name counts as free.
    return fs::exists(fs::symlink_status(dir / fs::u8path(name), error));
}

notifications::ToastPresenter& presenter() {
    // Made on first use and kept for the rest of the process; every later call shares it.
    static const auto toasts =
        notifications::make_desktop_toast_presenter(notifications::toast_identity(webshell::context_data()));
    return *toasts;
}

class Download final : public webshell::DownloadHandler {
public:
    Download(App app, std::string_view url) : app_(std::move(app)), url_(shown(url)) {}

    Result<std::string> destination(const std::string& suggested) override {
        auto name = checked_download_name(suggested);
        if (!name) {
            util::write_diagnostic("已拒绝下载 " + url_ + "：" + name.error());
            return std::unexpected(name.error());
        }
        auto dir = os::download_dir();
        if (!dir) {
            util::write_diagnostic("已拒绝下载 " + url_ + "：" + dir.error());
            return std::unexpected(dir.error());
        }
        std::error_code error;
        fs::create_directories(*dir, error);
        dir_ = *dir;
        // The name is chosen against the folder as it is now; finished() may still have to move on
        // if the name gets taken later.
        name_ = free_name(*name, [this](const std::string& n) { return taken(dir_, n); });
        partial_ = dir_ / fs::u8path(name_ + std::string(partial_suffix));
        // UTF-8, as every text of the shell (string() would be the ANSI code page on Windows).
        const auto text = partial_.u8string();
        return std::string(text.begin(), text.end());
    }

    void finished(Result<> outcome) override {
        std::error_code error;
        if (!outcome) {
            // partial_ stays empty when destination() refused or never ran, so there is nothing to
            // remove then.
            if (!partial_.empty()) fs::remove(partial_, error);
            util::write_diagnostic("下载失败 " + url_ + "：" + outcome.error());
            return;
        }
        // Another file may have taken the name meanwhile, even between the check and the rename:
        // the next free one then.
        auto placed = place_download(partial_, dir_, name_, [this](const std::string& n) { return taken(dir_, n); });
        if (!placed) {
            util::write_diagnostic("下载无法完成 " + url_ + "：" + placed.error());
            fs::remove(partial_, error);
            return;
        }
        // The name that landed can differ from the reserved one, for example "a (1).pdf" if
        // "a.pdf" appeared in the meantime.
        name_ = *placed;
        const fs::path done = dir_ / fs::u8path(name_);
        notifications::Toast toast{"下载完成", name_, std::nullopt};
        // The click posts back to the app before revealing the folder, because reveal_in_folder
        // runs on the main thread; it captures copies of app and path.
        notifications::show_toast(presenter(), toast, [app = app_, done] {
            app.post([app, done] {
                if (auto shown = reveal_in_folder(app, done); !shown)
                    util::write_diagnostic("无法打开下载文件夹：" + shown.error());
            });
        });
    }

private:
    App app_;
    std::string url_;
    fs::path dir_;
    std::string name_;
    fs::path partial_;
};

}  // namespace

bool download_allowed(std::string_view url, std::string_view service_domain) {
    if (url.starts_with("blob:")) url.remove_prefix(5);
    const auto parsed = util::parse_url(url);
    if (!parsed || (parsed->scheme() != "http" && parsed->scheme() != "https")) return false;
    const std::string host = util::url_host(*parsed);
    // An empty host is refused before the trust check.
    return !host.empty() && main_window::is_trusted_host(host, service_domain);
}

void attach_downloads(const App& app, webshell::WindowOptions& options) {
    // Returning nullptr refuses the download; the hook holds its own copy of app.
    options.on_download = [app](const std::string& url) -> std::shared_ptr<webshell::DownloadHandler> {
        if (!download_allowed(url, app.context().service_domain)) {
            util::write_diagnostic("已拒绝下载（来源不受信任）：" + shown(url));
            return nullptr;
        }
        return std::make_shared<Download>(app, url);
    };
}

}  // namespace mvn::downloads
