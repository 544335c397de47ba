// A second program for the Windows tests: the other end of a hand-over, and a child process
// with known output.
//   win_peer streams            writes to both standard streams in a known order and reports its environment
//   win_peer sleep              waits until it is terminated
//   win_peer guard <id> <text>  claims the instance guard with <text> as its hand-over payload;
//                               exit code 0 handed over, 3 no receiver, 4 it became the first
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "os/instance_guard.hpp"

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "streams") {
        for (int i = 1; i <= 3; ++i) {
            std::fprintf(stdout, "out%d\n", i);
            std::fflush(stdout);
            std::fprintf(stderr, "err%d\n", i);
            std::fflush(stderr);
        }
        const char* a = std::getenv("MVN_PEER_A");
        const char* b = std::getenv("MVN_PEER_B");
        std::fprintf(stdout, "A=%s B=%s args=%d\n", a ? a : "(unset)", b ? b : "(unset)", argc - 1);
        char c;
        std::fprintf(stdout, "stdin=%s\n", std::fread(&c, 1, 1, stdin) == 0 ? "empty" : "data");
        return 7;
    }
    if (mode == "sleep") {
        Sleep(INFINITE);
        return 0;
    }
    if (mode == "guard" && argc == 4) {
        auto claim = mvn::os::claim_instance_guard(argv[2], argv[3], [](std::string) {});
        if (!claim) return 5;
        switch (claim->outcome) {
            case mvn::os::GuardClaim::Outcome::handed_over: return 0;
            case mvn::os::GuardClaim::Outcome::no_receiver: return 3;
            case mvn::os::GuardClaim::Outcome::first: return 4;
        }
    }
    return 2;
}
