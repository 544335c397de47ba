#include "webshell/context_data.hpp"

int main() {
    // The shell has no window yet; the context is linked so the build proves it is complete.
    return mvn::webshell::context_data().product_name.empty() ? 1 : 0;
}
