#pragma once
// The edge of a callback that the system calls: a window procedure, a COM method, a handler
// of the web engine. No exception may unwind through the system's frames above it (the
// result is undefined, and COM's contract has none), so whatever the body throws stops here:
// one diagnostic line names the callback, and the system gets the fallback answer.
#include <exception>
#include <string_view>
#include <utility>

namespace mvn::util {

// Writes the line for an exception that reached the edge of the callback named where.
// Never throws.
void report_escaped_exception(std::string_view where, std::exception_ptr error) noexcept;

template <class R, class Body>
R at_callback_edge(std::string_view where, R fallback, Body&& body) noexcept {
    try {
        return std::forward<Body>(body)();
    } catch (...) {
        report_escaped_exception(where, std::current_exception());
    }
    return fallback;
}

template <class Body>
void at_callback_edge(std::string_view where, Body&& body) noexcept {
    try {
        std::forward<Body>(body)();
    } catch (...) {
        report_escaped_exception(where, std::current_exception());
    }
}

}  // namespace mvn::util
