#include "app/process_start.hpp"

namespace mvn::app {

// The dynamic loader searches no current folder unless told to: nothing to do.
void prepare_process() {}

}  // namespace mvn::app
