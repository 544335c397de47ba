// A stand-in desktop notification server (org.freedesktop.Notifications) for tests.
//
//   fake-notification-server --address <bus address> [--caps body,actions,body-markup]
//
// Connects to the given bus, takes the server's name and prints "ready". Every Notify call is
// printed as one JSON line: {"id", "app_name", "app_icon", "summary", "body", "actions",
// "hints", "desktop_entry", "image"}. Lines on standard input drive it:
//   invoke <id> <action key>    emits ActionInvoked, as a click on the notification does
//   close <id> <reason>         emits NotificationClosed
// It ends when standard input or the bus connection closes.
#include <gio/gio.h>
#include <glib-unix.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The introspection data for the one interface served. main registers its first interface at the
// object path, and the Notify signature here must match the format string on_method unpacks.
constexpr const char* interface_xml = R"(
<node>
  <interface name="org.freedesktop.Notifications">
    <method name="GetCapabilities"><arg type="as" direction="out"/></method>
    <method name="GetServerInformation">
      <arg type="s" direction="out"/><arg type="s" direction="out"/>
      <arg type="s" direction="out"/><arg type="s" direction="out"/>
    </method>
    <method name="Notify">
      <arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
      <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="as" direction="in"/>
      <arg type="a{sv}" direction="in"/><arg type="i" direction="in"/>
      <arg type="u" direction="out"/>
    </method>
    <method name="CloseNotification"><arg type="u" direction="in"/></method>
    <signal name="NotificationClosed"><arg type="u"/><arg type="u"/></signal>
    <signal name="ActionInvoked"><arg type="u"/><arg type="s"/></signal>
  </interface>
</node>)";

constexpr const char* path = "/org/freedesktop/Notifications";
constexpr const char* iface = "org.freedesktop.Notifications";

// State shared by the method handler, the stdin reader and main: the connection, the capabilities
// GetCapabilities answers, the counter for new notification ids (starting at 1), and the loop that
// both quit paths stop.
struct Server {
    GDBusConnection* bus = nullptr;
    std::vector<std::string> caps;
    guint32 next_id = 1;
    GMainLoop* loop = nullptr;
};

// Flushing at once lets a signal driven from standard input reach the bus before the next command
// is read, so a test sees events in the order it wrote them.
void emit(Server& s, const char* signal, GVariant* args) {
    g_dbus_connection_emit_signal(s.bus, nullptr, path, iface, signal, args, nullptr);
    g_dbus_connection_flush_sync(s.bus, nullptr, nullptr);
}

// Answers the four methods of the interface; any other method name gets the D-Bus UnknownMethod
// error.
void on_method(GDBusConnection*, const char*, const char*, const char*, const char* method,
               GVariant* params, GDBusMethodInvocation* call, gpointer data) {
    auto& s = *static_cast<Server*>(data);
    const std::string name = method;
    if (name == "GetCapabilities") {
        GVariantBuilder b;
        g_variant_builder_init(&b, G_VARIANT_TYPE("as"));
        for (const auto& c : s.caps) g_variant_builder_add(&b, "s", c.c_str());
        g_dbus_method_invocation_return_value(call, g_variant_new("(as)", &b));
    } else if (name == "GetServerInformation") {
        g_dbus_method_invocation_return_value(
            call, g_variant_new("(ssss)", "fake-notification-server", "murmelvane-tests", "1", "1.2"));
    } else if (name == "Notify") {
        const char *app_name, *app_icon, *summary, *body;
        guint32 replaces;
        gint32 timeout;
        GVariantIter *actions, *hints;
        // The & forms borrow strings from params, so they stay valid only while params lives. The
        // two iterators are newly made and are freed after the loops.
        g_variant_get(params, "(&su&s&s&sasa{sv}i)", &app_name, &replaces, &app_icon, &summary,
                      &body, &actions, &hints, &timeout);
        nlohmann::json line = {{"app_name", app_name}, {"app_icon", app_icon},
                               {"summary", summary},   {"body", body},
                               {"actions", nlohmann::json::array()},
                               {"hints", nlohmann::json::array()}};
        const char* action;
        while (g_variant_iter_loop(actions, "&s", &action)) line["actions"].push_back(action);
        const char* key;
        GVariant* value;
        // Each hint's key is recorded whatever its type. Only a string desktop-entry is copied
        // out, and image data (under either spelling of the key) is reduced to its first two
        // children, width and height.
        while (g_variant_iter_loop(hints, "{&sv}", &key, &value)) {
            line["hints"].push_back(key);
            if (std::string(key) == "desktop-entry" && g_variant_is_of_type(value, G_VARIANT_TYPE_STRING))
                line["desktop_entry"] = g_variant_get_string(value, nullptr);
            if (std::string(key) == "image-data" || std::string(key) == "image_data") {
                gint32 w, h;
                g_variant_get_child(value, 0, "i", &w);
                g_variant_get_child(value, 1, "i", &h);
                line["image"] = {w, h};
            }
        }
        g_variant_iter_free(actions);
        g_variant_iter_free(hints);
        // A nonzero replaces id is echoed back as the notification's id without using up a new
        // one. Otherwise ids run 1, 2, 3, so a third fresh Notify gets 3 even if a replacing call
        // came between.
        const guint32 id = replaces ? replaces : s.next_id++;
        line["id"] = id;
        // endl flushes, so a test reading the pipe sees each line as soon as the call arrives.
        std::cout << line.dump() << std::endl;
        g_dbus_method_invocation_return_value(call, g_variant_new("(u)", id));
    } else if (name == "CloseNotification") {
        guint32 id;
        g_variant_get(params, "(u)", &id);
        // The empty reply goes out before the NotificationClosed signal is emitted with reason 3.
        g_dbus_method_invocation_return_value(call, nullptr);
        emit(s, "NotificationClosed", g_variant_new("(uu)", id, 3u));
    } else {
        g_dbus_method_invocation_return_dbus_error(call, "org.freedesktop.DBus.Error.UnknownMethod",
                                                   method);
    }
}

// Reads whatever bytes are ready and runs only complete lines. A partial line stays in the static
// buffer until its newline arrives. A read of zero or an error quits the loop and removes this
// source.
gboolean on_stdin(gint fd, GIOCondition, gpointer data) {
    auto& s = *static_cast<Server*>(data);
    static std::string pending;
    char buf[1024];
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) {
        g_main_loop_quit(s.loop);
        return G_SOURCE_REMOVE;
    }
    pending.append(buf, static_cast<std::size_t>(n));
    for (std::size_t nl; (nl = pending.find('\n')) != std::string::npos;) {
        std::istringstream line(pending.substr(0, nl));
        pending.erase(0, nl + 1);
        std::string command, arg;
        guint32 id = 0;
        // A missing id leaves 0 and a missing argument leaves it empty. For close, an empty reason
        // becomes 2; otherwise it is parsed as a number, and std::stoul throws on non-numeric
        // text. Lines with any other command are dropped.
        line >> command >> id >> arg;
        if (command == "invoke")
            emit(s, "ActionInvoked", g_variant_new("(us)", id, arg.c_str()));
        else if (command == "close")
            emit(s, "NotificationClosed", g_variant_new("(uu)", id, arg.empty() ? 2u : std::stoul(arg)));
    }
    return G_SOURCE_CONTINUE;
}

}  // namespace

int main(int argc, char** argv) {
    Server s;
    std::string address, caps = "body,actions,body-markup";
    // Arguments are read as flag/value pairs. An unknown flag is skipped together with its value,
    // and a trailing flag with no value is ignored.
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string flag = argv[i];
        if (flag == "--address") address = argv[i + 1];
        if (flag == "--caps") caps = argv[i + 1];
    }
    if (address.empty()) {
        std::cerr << "usage: fake-notification-server --address <bus> [--caps a,b]\n";
        return 2;
    }
    // Empty entries in the comma list, as in "body,,actions", are dropped; an empty --caps value
    // gives no capabilities at all.
    std::istringstream caps_in(caps);
    for (std::string c; std::getline(caps_in, c, ',');)
        if (!c.empty()) s.caps.push_back(c);

    GError* error = nullptr;
    // This is a client connection to a message bus, so the server has to ask the bus for its
    // well-known name itself.
    s.bus = g_dbus_connection_new_for_address_sync(
        address.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    if (!s.bus) {
        std::cerr << "fake-notification-server: " << error->message << "\n";
        return 1;
    }
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(interface_xml, nullptr);
    const GDBusInterfaceVTable vtable{on_method, nullptr, nullptr, {}};
    g_dbus_connection_register_object(s.bus, path, node->interfaces[0], &vtable, &s, nullptr, nullptr);

    // With do-not-queue, the request fails at once instead of waiting when another process owns
    // the name. Anything but primary ownership, including a failed call, ends the program with
    // status 1.
    GVariant* reply = g_dbus_connection_call_sync(
        s.bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
        g_variant_new("(su)", iface, 4u /* DBUS_NAME_FLAG_DO_NOT_QUEUE */), G_VARIANT_TYPE("(u)"),
        G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error);
    guint32 result = 0;
    if (reply) g_variant_get(reply, "(u)", &result);
    if (result != 1 /* primary owner */) {
        std::cerr << "fake-notification-server: could not own " << iface << "\n";
        return 1;
    }
    g_variant_unref(reply);

    s.loop = g_main_loop_new(nullptr, FALSE);
    // Either end quits the loop: the bus connection closing, or standard input reaching end of
    // file or an error in on_stdin.
    g_signal_connect_swapped(s.bus, "closed", G_CALLBACK(g_main_loop_quit), s.loop);
    g_unix_fd_add(0, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR), on_stdin, &s);
    // "ready" is printed only after the object is registered and the name is owned, so a test can
    // send Notify calls as soon as it reads this line.
    std::cout << "ready" << std::endl;
    g_main_loop_run(s.loop);
    return 0;
}
