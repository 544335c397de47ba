#pragma once
// Saves that keep failing (a full disk, a read-only folder) are reported once: the first failure
// of a run gives one diagnostic line, the failures after it none, until a save of the same kind
// works again. A window moved on a full disk must not fill standard error.
#include <expected>
#include <string>

namespace mvn::util {

class SaveTrouble {
public:
    // what: the kind of file, as the line names it ("设置").
    explicit SaveTrouble(std::string what) : what_(std::move(what)) {}

    void report(const std::expected<void, std::string>& saved);
    bool failing() const { return failing_; }

private:
    std::string what_;
    bool failing_ = false;
};

}  // namespace mvn::util
