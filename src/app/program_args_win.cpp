#include <windows.h>
// shellapi.h needs windows.h first
#include <shellapi.h>

#include "app/program_args.hpp"
#include "os/wide_win.hpp"

namespace mvn::app {

// argv of a Windows program is in the ANSI code page; the wide command line is the real one.
std::vector<std::string> program_args(int, char**) {
    std::vector<std::string> args;
    int count = 0;
    if (wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count)) {
        for (int i = 0; i < count; ++i) args.push_back(os::narrow(wide[i]));
        LocalFree(wide);
    }
    return args;
}

}  // namespace mvn::app
