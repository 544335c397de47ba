/*
 * A failure while not already failing writes one diagnostic, repeats stay silent, and any success
 * rearms reporting.
 */
#include "util/save_trouble.hpp"

#include "util/diagnostic.hpp"

namespace mvn::util {

void SaveTrouble::report(const std::expected<void, std::string>& saved) {
    if (saved) {
        failing_ = false;
        return;
    }
    if (failing_) return;
    failing_ = true;
    write_diagnostic(what_ + "无法保存，原有文件保持不变：" + saved.error());
}

}  // namespace mvn::util
