#pragma once
// The platform side of the window shell. A backend only shows windows, runs the event loop,
// carries page messages and talks to the desktop; every rule (permissions, routes, what a
// close does) lives in the portable core that drives it. Implementations: GTK + WebKitGTK
// (backend_gtk.cpp), Win32 + WebView2 (later), and the in-memory backend the tests drive.
//
// Threading: everything here is called on the main thread (the thread that called run()),
// except post(), which any thread may call.
#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "os/descriptor_watch.hpp"

namespace mvn::webshell {

template <class T = void>
using Result = std::expected<T, std::string>;

// Straight RGBA pixels, rows from the top.
struct Image {
    std::span<const std::uint8_t> rgba;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// A message from a page to the shell, as the page's channel script sent it (one JSON text),
// with where it came from. The core decodes and checks it.
struct PageMessage {
    std::string window_label;
    std::string webview_label;
    std::string page_url;  // the URL of the document that sent the message
    std::string body;      // JSON text written by the page API script
};

// Geometry in physical pixels.
struct PhysicalPosition {
    int x = 0;
    int y = 0;
    bool operator==(const PhysicalPosition&) const = default;
};
struct PhysicalSize {
    int width = 0;
    int height = 0;
    bool operator==(const PhysicalSize&) const = default;
};

// Where a window is: its outer top-left corner and its inner size (as WindowOptions gives
// them), and whether it is maximized.
struct WindowPlacement {
    PhysicalPosition position;
    PhysicalSize size;
    bool maximized = false;
};

// Keys and wheel turns the shell takes before the page sees them.
enum class ShellKey {
    zoom_in,     // Ctrl+= (Ctrl++), Ctrl+wheel up
    zoom_out,    // Ctrl+-, Ctrl+wheel down
    zoom_reset,  // Ctrl+0
    reload,      // F5, Ctrl+R
};

// Why the top-level page could not be loaded.
struct LoadFailure {
    enum class Kind {
        network_down,    // the system has no network
        host_not_found,  // the name did not resolve
        unreachable,     // refused, reset, timed out
        other,
    };
    std::string url;  // the address that was being loaded
    Kind kind = Kind::other;
    std::string message;  // the platform's own text
};

// A download the page started, as the shell handles it.
class DownloadHandler {
public:
    virtual ~DownloadHandler() = default;
    // The file to write, given the name the response or link suggests; an error cancels the
    // download. The backend never overwrites an existing file there.
    virtual Result<std::string> destination(const std::string& suggested_name) = 0;
    // The download ended: completely written to the destination, or failed/cancelled.
    virtual void finished(Result<> outcome) = 0;
};

// A small picture over the window's button on the taskbar (Windows' overlay icon), with the
// words a screen reader says for it.
struct TaskbarOverlay {
    // The picture at size × size pixels (straight RGBA, rows from the top). The backend draws it
    // again whenever the button's size changes (another DPI).
    std::function<std::vector<std::uint8_t>(int size)> draw;
    std::string description;
};

struct WindowOptions {
    std::string label;
    std::string title;
    std::string url;  // start address
    int width = 800, height = 600;
    int min_width = 0, min_height = 0;
    bool visible = true;
    std::optional<Image> icon;
    // Added to every document the top-level frame loads (never to frames inside it), at document
    // start, before the page's own scripts, in this order.
    std::vector<std::string> init_scripts;
    // Asked before every navigation of the top-level frame (the first load, links, scripts,
    // reloads excepted): true allows it. Empty: allow everything.
    std::function<bool(const std::string& url)> on_navigation;
    // A link or script asked for the address in a new window (target "_blank", window.open,
    // Ctrl/Shift-click). No second window is ever created; empty: the request is dropped.
    std::function<void(const std::string& url)> on_new_window;
    // Asked on a close request (close button, system menu, keyboard): true vetoes the close.
    std::function<bool()> on_close_requested;
    // Called after the window has been closed and destroyed.
    std::function<void()> on_destroyed;
    // Every message the page sends over the command channel.
    std::function<void(PageMessage)> on_page_message;

    // Optional; a backend without them ignores these.
    // Where the window first appears (none: the desktop places it) and whether maximized.
    std::optional<PhysicalPosition> position;
    bool maximized = false;
    double zoom = 1.0;  // the page's zoom level, 1.0 for 100 %
    // The user moved, resized, maximized or restored the window.
    std::function<void(const WindowPlacement&)> on_placement_changed;
    std::function<void(ShellKey)> on_shell_key;
    // The engine zoomed the page by itself (its own zoom keys or Ctrl+wheel), to this level;
    // only backends that leave zooming to the engine call it.
    std::function<void(double zoom)> on_zoom_changed;
    // The top-level page could not be loaded (not for cancelled or refused navigations);
    // the backend shows no error page of its own while this is set.
    std::function<void(const LoadFailure&)> on_load_failed;
    // The top-level frame has started to show a response of the address.
    std::function<void(const std::string& url)> on_load_committed;
    // A top-level load has ended, whichever way (shown, failed, refused, cancelled).
    std::function<void()> on_load_finished;
    // The page started a download from url; null refuses (cancels) it.
    std::function<std::shared_ptr<DownloadHandler>(const std::string& url)> on_download;
};

struct MonitorInfo {
    std::string name;
    PhysicalPosition position;
    PhysicalSize size;
    double scale_factor = 1.0;
};

// What the page may ask about a window (plugin:window|* queries).
struct WindowInfo {
    std::string title;
    PhysicalPosition inner_position, outer_position;
    PhysicalSize inner_size, outer_size;
    double scale_factor = 1.0;
    bool focused = false, maximized = false, minimized = false, fullscreen = false;
    bool decorated = true, resizable = true, closable = true, minimizable = true, maximizable = true;
    bool always_on_top = false, enabled = true;
    std::optional<std::string> theme;    // "light" or "dark", when the desktop says
    std::optional<MonitorInfo> monitor;  // the monitor the window is on
};

inline constexpr std::string_view not_supported_by_backend = "not supported by this platform backend";

class Window {
public:
    virtual ~Window() = default;
    virtual const std::string& label() const = 0;
    virtual Result<> show() = 0;
    virtual Result<> hide() = 0;
    virtual Result<> unminimize() = 0;
    virtual Result<> set_focus() = 0;
    virtual Result<std::string> url() const = 0;
    virtual Result<> navigate(const std::string& url) = 0;
    virtual bool is_visible() const = 0;
    // Runs a script in the top-level document (replies to commands, events). Dropped silently when
    // the page is gone.
    virtual void eval_in_page(const std::string& script) = 0;
    // Closes and destroys the window without asking on_close_requested.
    virtual void destroy() = 0;

    // Optional: a backend that cannot answer keeps the default and the page hears so.
    virtual Result<WindowInfo> info() const { return std::unexpected(std::string(not_supported_by_backend)); }
    // Maximizes, or restores a maximized window (a double click on the page's drag region).
    virtual Result<> toggle_maximize() { return std::unexpected(std::string(not_supported_by_backend)); }
    virtual Result<> toggle_devtools() { return std::unexpected(std::string(not_supported_by_backend)); }
    virtual Result<WindowPlacement> placement() const { return std::unexpected(std::string(not_supported_by_backend)); }
    virtual Result<> set_zoom(double) { return std::unexpected(std::string(not_supported_by_backend)); }
    virtual Result<> reload() { return std::unexpected(std::string(not_supported_by_backend)); }
    // Shows the shell's own page (HTML text) in place of the web page, in a view of its own that
    // has neither the init scripts nor the command channel; the web page goes on loading behind
    // it. The page asks for on_retry by navigating to retry_address. Showing it again replaces
    // the text.
    virtual Result<> show_notice_page(const std::string&, std::function<void()>) {
        return std::unexpected(std::string(not_supported_by_backend));
    }
    virtual Result<> hide_notice_page() { return std::unexpected(std::string(not_supported_by_backend)); }
    // The overlay on the window's taskbar button from now on, kept while the taskbar makes the
    // button anew (shown again, Explorer restarted); none clears it.
    virtual Result<> set_taskbar_overlay(std::optional<TaskbarOverlay>) {
        return std::unexpected(std::string(not_supported_by_backend));
    }
};

// The address a notice page's retry control navigates to.
inline constexpr std::string_view notice_retry_address = "mvn-notice:retry";

struct TrayMenuItem {
    enum class Kind { plain, check, separator };
    Kind kind = Kind::plain;
    std::string id;
    std::string text;
    bool enabled = true;
    bool checked = false;
};

struct TrayOptions {
    std::string id;
    std::string tooltip;
    std::optional<Image> icon;
    std::vector<TrayMenuItem> menu;
    // The primary button released over the icon.
    std::function<void()> on_left_click;
    // An item was chosen; a check item's mark has already flipped.
    std::function<void(const std::string& id)> on_menu_item;
};

class Tray {
public:
    virtual ~Tray() = default;
    virtual Result<bool> is_checked(const std::string& item_id) const = 0;
    virtual Result<> set_checked(const std::string& item_id, bool checked) = 0;
    // Optional.
    virtual Result<> set_tooltip(const std::string&) { return std::unexpected(std::string(not_supported_by_backend)); }
    virtual Result<> set_icon(const Image&) { return std::unexpected(std::string(not_supported_by_backend)); }
};

struct MessageDialog {
    std::string title;
    std::string message;
    // Information kind, OK and Cancel, OK the default, no owner window.
};

class Backend {
public:
    virtual ~Backend() = default;

    // Runs the event loop on the calling thread until quit(); on_ready runs once, on the loop,
    // when it has started.
    virtual void run(std::function<void()> on_ready) = 0;
    // Ends the loop; run() returns after the current callback.
    virtual void quit() = 0;
    // Queues work for the main thread. Safe from any thread.
    virtual void post(std::function<void()> work) = 0;

    virtual Result<std::shared_ptr<Window>> create_window(WindowOptions options) = 0;
    virtual Result<std::unique_ptr<Tray>> create_tray(TrayOptions options) = 0;
    // Blocks (running a nested loop where the platform needs one) until answered: true for OK.
    virtual bool show_message_dialog(const MessageDialog& dialog) = 0;
    // Hands the address to the desktop's default handler.
    virtual Result<> open_url(const std::string& url) = 0;
    // Waits on the main thread until done() holds or the deadline passes, asking done() every
    // few milliseconds. A backend with a loop runs it meanwhile (nested), so windows and the
    // tray stay responsive; this default only sleeps between looks.
    virtual void run_until(const std::function<bool()>& done, std::chrono::steady_clock::time_point deadline) {
        while (!done() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Hides every window and releases the platform's resources before the process ends
    // from outside the loop (update hand-over).
    virtual void pre_exit_cleanup() = 0;
    // The handler runs on the main thread when the user's session ends (sign-out, shut-down)
    // while the system still waits for the process, which may be ended right after; empty: none.
    virtual void on_session_end(std::function<void()>) {}

    // Optional queries (see Window::info): the monitors, the primary one first; the pointer.
    virtual Result<std::vector<MonitorInfo>> monitors() const {
        return std::unexpected(std::string(not_supported_by_backend));
    }
    virtual Result<PhysicalPosition> cursor_position() const {
        return std::unexpected(std::string(not_supported_by_backend));
    }
    // Runs work on the main thread once the delay has passed. Main thread.
    virtual Result<> post_after(std::chrono::milliseconds, std::function<void()>) {
        return std::unexpected(std::string(not_supported_by_backend));
    }
    // Calls on_available each time the system reports that the network is reachable again.
    virtual Result<> watch_network(std::function<void()>) {
        return std::unexpected(std::string(not_supported_by_backend));
    }
    // Calls on_ready on the main thread each time fd can be read or its peer has hung up, until
    // the watch is destroyed (see os::WatchDescriptor).
    virtual Result<std::unique_ptr<os::DescriptorWatch>> watch_descriptor(int, std::function<void()>) {
        return std::unexpected(std::string(not_supported_by_backend));
    }
};

}  // namespace mvn::webshell
