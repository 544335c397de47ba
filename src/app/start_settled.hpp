#pragma once
// The end of the start, for work that can wait for it: opened once the main window's first load
// has ended (shown or failed). Until then the web engine's processes are starting, and work
// such as the update check (which loads its HTTP and TLS libraries, holding the dynamic
// loader's lock that the window's own set-up needs) would only slow the first page down.
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace mvn::app {

class StartSettled {
public:
    void open();
    // Returns once open, or after `limit`: a page that never answers does not hold back the
    // work for ever.
    void wait(std::chrono::milliseconds limit) const;

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable opened_;
    bool open_ = false;
};

}  // namespace mvn::app
