#pragma once
// What the parts of the fake engine share: the call log, the task queue on the thread that
// created the environment, and the commands the tests send.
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

// MVN_FAKE_WEBVIEW2_FAIL="<stage>:<HRESULT in hex>" makes creation fail at one stage: "runtime"
// (both exports return the code, as without an installed runtime), "environment" or
// "controller" (the completion handler gets the code). S_OK for every other stage.
HRESULT failure_for(std::string_view stage);

// A new environment with one reference for the caller.
ICoreWebView2Environment* new_environment();

// A command of the tests, as JSON: {"cmd": "message" | "navigate" | "new-window" | "permission"
// | "process-failed", ...}; acts on the web view created last.
void run_command(const Json& command);

}  // namespace mvn::fake_webview2
