/*
 * Runs the work on a Windows thread whose stack size is a reservation, not the initial commit, and
 * waits for it.
 */
#include <windows.h>

#include "app/large_stack_thread.hpp"

namespace mvn::app {
namespace {

DWORD WINAPI trampoline(void* work) {
    (*static_cast<const std::function<void()>*>(work))();
    return 0;
}

}  // namespace

bool run_on_large_stack(std::size_t stack_size, const std::function<void()>& work) {
    HANDLE thread = CreateThread(nullptr, stack_size, trampoline, const_cast<std::function<void()>*>(&work),
                                 STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    // No thread was created, so the work has not run.
    if (!thread) return false;
    WaitForSingleObject(thread, INFINITE);
    // The thread has already finished, so only its handle is left to close.
    CloseHandle(thread);
    return true;
}

}  // namespace mvn::app
