#pragma once
// Watching a descriptor from the main thread's event loop. OS services that wait for a
// descriptor take the watch as a hook from whoever runs the loop (the window backend), so that
// they need not know which loop that is.
#include <expected>
#include <functional>
#include <memory>
#include <string>

namespace mvn::os {

// Watching stops when this is destroyed (on any thread, also from inside on_ready).
class DescriptorWatch {
public:
    virtual ~DescriptorWatch() = default;
};

// Calls on_ready on the loop's thread each time fd can be read or its peer has hung up.
using WatchDescriptor =
    std::function<std::expected<std::unique_ptr<DescriptorWatch>, std::string>(int fd, std::function<void()> on_ready)>;

}  // namespace mvn::os
