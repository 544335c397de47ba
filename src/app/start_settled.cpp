#include "app/start_settled.hpp"

namespace mvn::app {

void StartSettled::open() {
    {
        std::lock_guard lock(mutex_);
        open_ = true;
    }
    opened_.notify_all();
}

void StartSettled::wait(std::chrono::milliseconds limit) const {
    std::unique_lock lock(mutex_);
    opened_.wait_for(lock, limit, [this] { return open_; });
}

}  // namespace mvn::app
