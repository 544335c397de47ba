#include "app/program_args.hpp"

namespace mvn::app {

std::vector<std::string> program_args(int argc, char** argv) {
    return std::vector<std::string>(argv, argv + argc);
}

}  // namespace mvn::app
