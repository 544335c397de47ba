#pragma once
// A system library loaded where it is first needed instead of linked: a linked library is mapped
// and relocated before main on every start, with the libraries it pulls in, on the way to the
// first page. Meant for what runs long after the start (the updater's HTTP and zip libraries).
#include <expected>
#include <string>

namespace mvn::os {

class SharedLibrary {
public:
    // Loads the library of that file name; it stays loaded for the life of the process.
    static std::expected<SharedLibrary, std::string> open(const char* file_name);

    // Points `function` at the library's symbol of that name, or at null when there is none
    // (complete() then names the first one missing).
    template <typename Function>
    void bind(Function& function, const char* name) {
        function = reinterpret_cast<Function>(symbol(name));
        if (!function && missing_.empty()) missing_ = name;
    }

    // Fails with "<library> lacks <name>" when a bind found nothing.
    std::expected<void, std::string> complete() const;

private:
    SharedLibrary(void* handle, std::string file_name) : handle_(handle), file_name_(std::move(file_name)) {}
    void* symbol(const char* name) const;

    void* handle_;
    std::string file_name_;
    std::string missing_;
};

}  // namespace mvn::os
