#pragma once
// A value behind its own mutex. A holder that fails (throws) while holding the lock may have
// left the value half-updated, so the lock turns unusable from then on: every later holder is
// told so and must answer with a fixed message or a safe default instead of using the value.
#include <expected>
#include <mutex>
#include <type_traits>
#include <utility>

namespace mvn::util {

struct LockUnusable {};

template <class T>
class Guarded {
public:
    template <class... Args>
    explicit Guarded(Args&&... args) : value_(std::forward<Args>(args)...) {}

    Guarded(const Guarded&) = delete;
    Guarded& operator=(const Guarded&) = delete;

    // Runs fn(value) with the lock held and returns its result. The exception of a failing fn
    // passes on to the caller after the lock has been marked unusable.
    template <class F>
    auto with(F&& fn) -> std::expected<std::invoke_result_t<F, T&>, LockUnusable> {
        std::lock_guard lock(mutex_);
        if (unusable_) return std::unexpected(LockUnusable{});
        try {
            if constexpr (std::is_void_v<std::invoke_result_t<F, T&>>) {
                std::forward<F>(fn)(value_);
                return {};
            } else {
                return std::forward<F>(fn)(value_);
            }
        } catch (...) {
            unusable_ = true;
            throw;
        }
    }

private:
    std::mutex mutex_;
    bool unusable_ = false;
    T value_;
};

}  // namespace mvn::util
