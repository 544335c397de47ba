// Update package benchmark: the download and verification of one package through the update
// component, its peak memory, and in-process verification against `minisign -V` on the same
// file. Run by updater_verify.sh, which makes the package, the key and the server.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "features/updater/minisign.hpp"
#include "features/updater/updater.hpp"
#include "util/base64.hpp"

namespace {

using namespace mvn::updater;
using Clock = std::chrono::steady_clock;

std::string read_text(const char* path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The process's peak resident set so far (VmHWM), in bytes.
long long peak_rss() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.starts_with("VmHWM:")) return std::atoll(line.c_str() + 6) * 1024;
    return -1;
}

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

[[noreturn]] void fail(const std::string& what) {
    std::fprintf(stderr, "updater_bench: %s\n", what.c_str());
    std::exit(1);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5) fail("usage: updater_bench <package> <key.pub> <package.minisig> <package URL>");
    const char *package_path = argv[1], *pub_path = argv[2], *sig_path = argv[3], *url = argv[4];
    const std::string pubkey = mvn::util::base64_encode(read_text(pub_path));
    const std::string signature = mvn::util::base64_encode(read_text(sig_path));

    UpdaterSettings settings;
    settings.endpoints = {url};
    settings.pubkey = pubkey;
    settings.dangerous_insecure_transport_protocol = true;
    UpdateHost host;
    host.executable_path = [] { return std::filesystem::path("/proc/self/exe"); };
    auto updater = build_updater(settings, "0.1.0", host);
    if (!updater) fail(updater.error());

    // 1. Download and verify, as the update task does, from a fresh process.
    const long long before = peak_rss();
    auto package = download(*updater, {"0.2.0", url, signature, {}, {}});
    if (!package) fail(package.error());
    if (auto ok = verify(*updater, *package, signature); !ok) fail(ok.error());
    const long long peak = peak_rss();
    const double size_mb = package->size() / 1e6;
    const double task_mb = (peak - before) / 1e6;
    std::printf("download + verify of a %.1f MB package: peak memory %.1f MB above the start (package + %.1f MB; goal <= package + 40 MB)%s\n",
                size_mb, task_mb, task_mb - size_mb, task_mb - size_mb <= 40 ? "" : "  ** over the goal **");
    std::printf("  whole process peak %.1f MB (libraries included)\n", peak / 1e6);

    // 2. Verification alone: in process (the package already in memory, as after the download)
    // against minisign -V on the same file. Runs interleave; the best of each counts.
    const std::string minisign = "minisign -V -q -p '" + std::string(pub_path) + "' -m '" + package_path + "' -x '" +
                                 sig_path + "' >/dev/null 2>&1";
    double ours = 1e9, theirs = 1e9;
    for (int run = 0; run < 5; ++run) {
        auto start = Clock::now();
        if (auto ok = verify(*updater, *package, signature); !ok) fail(ok.error());
        ours = std::min(ours, seconds_since(start));
        start = Clock::now();
        if (std::system(minisign.c_str()) != 0) fail("minisign -V failed");
        theirs = std::min(theirs, seconds_since(start));
    }
    const double ratio = ours / theirs;
    std::printf("verify %.1f MB: in process %.3f s, minisign -V %.3f s, ratio %.2f (goal <= 1.0)%s\n", size_mb, ours,
                theirs, ratio, ratio <= 1.0 ? "" : "  ** over the goal **");
    return 0;
}
