#pragma once
// Runs work on a short-lived thread with a stack of the given size and waits for it. The main
// thread keeps the platform's default stack; large one-off work goes here instead.
#include <cstddef>
#include <functional>

namespace mvn::app {

inline constexpr std::size_t context_stack_size = 8 * 1024 * 1024;

// False when the thread cannot be created; work has not run then.
bool run_on_large_stack(std::size_t stack_size, const std::function<void()>& work);

}  // namespace mvn::app
