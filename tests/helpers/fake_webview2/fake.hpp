#pragma once
// What the parts of the fake engine share: the call log, the task queue on the thread that
// created the environment, the rules of that thread and of the host's handlers, and the
// commands the tests send.
#include <functional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "webshell/win/webview2_abi.hpp"

namespace mvn::fake_webview2 {

using Json = nlohmann::json;

// Appends one JSON line to the file named by MVN_FAKE_WEBVIEW2_LOG (nothing when it is unset).
void record(const Json& line);

std::string text(LPCWSTR s);
// A copy the receiver frees with CoTaskMemFree, as the engine's [out] strings are.
LPWSTR co_string(std::string_view utf8);

// The hidden window (class control_class) that runs posted tasks and takes the tests'
// commands as WM_COPYDATA; created on the first call, on the calling thread.
inline constexpr wchar_t control_class[] = L"MvnFakeWebView2Control";
inline constexpr ULONG_PTR command_tag = 0x4d564657;
HRESULT start_control_window();
// Runs the task later on the control window's thread, as the engine completes its work.
void post(std::function<void()> task);

// The engine's objects belong to the thread that created the environment: a call from any
// other thread is refused with RPC_E_WRONG_THREAD, as the engine refuses it, and recorded
// ({"call": method, "wrongThread": true}). Every method of the fake's objects starts with
// MVN_FAKE_ENGINE_THREAD().
void set_engine_thread();
bool on_engine_thread();
HRESULT wrong_thread(const char* method);
#define MVN_FAKE_ENGINE_THREAD() \
    if (!::mvn::fake_webview2::on_engine_thread()) return ::mvn::fake_webview2::wrong_thread(__func__)

// Marks the time a host's handler runs (an event's or a completion's). The engine does not
// expect its handlers to be re-entered: a message loop the host runs inside one (a message
// box, a wait that pumps) would deliver the engine's next events there. The fake finds it out
// by a message posted to its own window as the handler starts: dispatched while the handler
// still runs, a loop ran inside it. Such faults are recorded as
// {"event": "HandlerViolation", "kind": ..., "handler": ...}, which the tests look for.
class InHandler {
public:
    // source: the object whose event this is (a web view), or null for completions.
    InHandler(const char* handler, const void* source);
    ~InHandler();
    InHandler(const InHandler&) = delete;
    InHandler& operator=(const InHandler&) = delete;
};
// True while a handler of an event of source runs (on the engine's thread).
bool inside_handler_of(const void* source);
// Records a fault of the host's, naming the handler that runs now (null when none).
void violation(std::string_view kind, Json details = Json::object());
// The handler running now on the calling thread (innermost), or null.
const char* current_handler();

// Posts each event of the engine on its own, from the loop, as the engine delivers them:
// never inside the host's call or the test's command that caused it.
inline void fire(std::function<void()> event) { post(std::move(event)); }

// Watches the host's calls of ShellExecuteW and ShellExecuteExW (watch_opener.cpp): on Windows
// they may run a modal loop (an association prompt, a COM activation), so one inside a
// handler is the same fault as a loop there; Wine's never does, so it is recorded instead.
void watch_opener();

// MVN_FAKE_WEBVIEW2_FAIL="<stage>:<HRESULT in hex>" makes creation fail at one stage: "runtime"
// (both exports return the code, as without an installed runtime), "environment" or
// "controller" (the completion handler gets the code). S_OK for every other stage. With
// "<stage>:<HRESULT>:<times>" only the first <times> calls of that stage fail.
HRESULT failure_for(std::string_view stage);

// A new environment with one reference for the caller.
ICoreWebView2Environment* new_environment();

// A command of the tests, as JSON: {"cmd": "message" | "navigate" | "hold" | "complete" |
// "download" | "new-window" | "permission" | "zoom" | "process-failed" | "network" | "key" |
// "wheel" | "fullscreen", ...}; acts on the web view created last.
void run_command(const Json& command);

}  // namespace mvn::fake_webview2
