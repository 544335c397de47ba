/*
 * Holds the start advice in one mutex-guarded global, so it can be set and read from different
 * threads; each read returns a copy.
 */
#include "webshell/start_advice.hpp"

#include <mutex>

namespace mvn::webshell {
namespace {

std::mutex advice_mutex;
std::string advice_text;

}  // namespace

void set_start_advice(std::string advice) {
    std::lock_guard lock(advice_mutex);
    advice_text = std::move(advice);
}

std::string start_advice() {
    std::lock_guard lock(advice_mutex);
    return advice_text;
}

}  // namespace mvn::webshell
