#include <windows.h>

#include "app/process_start.hpp"

namespace mvn::app {

void prepare_process() {
    // Failing (a Windows too old to have it) leaves the system's safe search order in place.
    SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32 | LOAD_LIBRARY_SEARCH_APPLICATION_DIR);
}

}  // namespace mvn::app
