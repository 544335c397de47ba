/*
 * Runs the work on a joinable POSIX thread that asks for the given stack size, and blocks until
 * the work is done.
 */
#include <pthread.h>

#include "app/large_stack_thread.hpp"

namespace mvn::app {
namespace {

// The std::function crosses pthread's void* argument; it outlives the thread because the caller
// joins first.
void* trampoline(void* work) {
    (*static_cast<const std::function<void()>*>(work))();
    return nullptr;
}

}  // namespace

bool run_on_large_stack(std::size_t stack_size, const std::function<void()>& work) {
    pthread_attr_t attr;
    if (pthread_attr_init(&attr) != 0) return false;
    pthread_t thread;
    // A stack size the system refuses makes this false before any thread exists.
    const bool started = pthread_attr_setstacksize(&attr, stack_size) == 0 &&
                         pthread_create(&thread, &attr, trampoline, const_cast<std::function<void()>*>(&work)) == 0;
    pthread_attr_destroy(&attr);
    if (started) pthread_join(thread, nullptr);
    return started;
}

}  // namespace mvn::app
