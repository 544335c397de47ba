/*
 * Loads a shared library with dlopen and looks its symbols up with dlsym. bind records only the
 * first symbol it cannot find, so callers bind every function and then check once with complete.
 */
#include "os/shared_library_posix.hpp"

#include <dlfcn.h>

namespace mvn::os {

std::expected<SharedLibrary, std::string> SharedLibrary::open(const char* file_name) {
    // Never closed: libraries such as libcurl cannot be unloaded once initialised.
    void* handle = dlopen(file_name, RTLD_NOW | RTLD_LOCAL);
    if (!handle) return std::unexpected(std::string(file_name) + " could not be loaded: " + dlerror());
    return SharedLibrary(handle, file_name);
}

void* SharedLibrary::symbol(const char* name) const { return dlsym(handle_, name); }

std::expected<void, std::string> SharedLibrary::complete() const {
    if (!missing_.empty()) return std::unexpected(file_name_ + " lacks " + missing_);
    return {};
}

}  // namespace mvn::os
