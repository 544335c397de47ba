#include "util/callback_edge.hpp"

#include <new>
#include <string>

#include "util/diagnostic.hpp"

namespace mvn::util {

void report_escaped_exception(std::string_view where, std::exception_ptr error) noexcept {
    try {
        std::string what = "an exception of unknown type";
        try {
            if (error) std::rethrow_exception(error);
        } catch (const std::exception& e) {
            what = e.what();
        } catch (...) {
        }
        write_diagnostic("回调 " + std::string(where) + " 中的异常已拦截，程序继续运行：" + what);
    } catch (...) {
        // Out of memory for the line itself: the callback still returns, unlogged.
    }
}

}  // namespace mvn::util
