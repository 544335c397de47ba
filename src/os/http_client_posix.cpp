/*
 * The libcurl side of http_get. libcurl.so.4 is opened at run time and its functions are bound
 * into a table on the first request. Each request then builds an easy handle, sets the URL,
 * headers, redirect, proxy and TLS options, and collects the body through a write callback into
 * the response. The table is shared by all requests through one function-local static. Handles and
 * header lists are freed by deleters that call through that same table.
 */
#include <curl/curl.h>

#include <memory>
#include <new>

#include "os/http_client.hpp"
#include "os/shared_library_posix.hpp"

namespace mvn::os {
namespace {

// The update check is libcurl's only user: it is loaded by the first request, not at start.
struct Curl {
    // Each pointer has the exact type of libcurl's declaration, so calls through it are checked
    // against curl.h's signatures.
    decltype(&curl_global_init) global_init = nullptr;
    decltype(&curl_easy_init) easy_init = nullptr;
    decltype(&curl_easy_cleanup) easy_cleanup = nullptr;
    decltype(&curl_easy_setopt) easy_setopt = nullptr;
    decltype(&curl_easy_perform) easy_perform = nullptr;
    decltype(&curl_easy_getinfo) easy_getinfo = nullptr;
    decltype(&curl_easy_strerror) easy_strerror = nullptr;
    decltype(&curl_slist_append) slist_append = nullptr;
    decltype(&curl_slist_free_all) slist_free_all = nullptr;
};

// Every symbol is bound first and checked once with complete(), so a missing one fails the load
// before any pointer is called. curl_global_init runs here, once per process, because the result
// is cached.
std::expected<Curl, std::string> load_curl() {
    auto library = SharedLibrary::open("libcurl.so.4");
    if (!library) return std::unexpected(library.error());
    Curl api;
    library->bind(api.global_init, "curl_global_init");
    library->bind(api.easy_init, "curl_easy_init");
    library->bind(api.easy_cleanup, "curl_easy_cleanup");
    library->bind(api.easy_setopt, "curl_easy_setopt");
    library->bind(api.easy_perform, "curl_easy_perform");
    library->bind(api.easy_getinfo, "curl_easy_getinfo");
    library->bind(api.easy_strerror, "curl_easy_strerror");
    library->bind(api.slist_append, "curl_slist_append");
    library->bind(api.slist_free_all, "curl_slist_free_all");
    if (auto complete = library->complete(); !complete) return std::unexpected(complete.error());
    if (api.global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) return std::unexpected("libcurl could not be initialised");
    return api;
}

// Loaded once, by the first request, from whichever thread makes it.
const std::expected<Curl, std::string>& curl_api() {
    // A function-local static is initialised once even when threads race. A failed load is kept as
    // well, so later requests report the same error and loading is not retried.
    static const std::expected<Curl, std::string> api = load_curl();
    return api;
}

// State handed to on_data through CURLOPT_WRITEDATA. The reserved flag makes the length lookup
// happen only on the first chunk. out_of_memory tells http_get that an abort came from allocation,
// not from the network.
struct Transfer {
    const Curl* api;
    CURL* curl;
    std::vector<std::uint8_t>* body;
    bool reserved = false;
    bool out_of_memory = false;
};

// libcurl passes size * count bytes. Returning any other count makes libcurl stop with a write
// error, which is how the 0 below aborts the transfer.
std::size_t on_data(char* data, std::size_t size, std::size_t count, void* user) {
    auto& t = *static_cast<Transfer*>(user);
    const std::size_t n = size * count;
    try {
        if (!t.reserved) {
            // Reserving the announced length keeps the peak at one package size, where growing
            // by doubling would copy it and briefly hold it two or three times over.
            t.reserved = true;
            curl_off_t length = -1;
            // Only a positive length is used; libcurl reports -1 when the answer announces none.
            if (t.api->easy_getinfo(t.curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK && length > 0) {
                try {
                    // reserve throws length_error or bad_alloc for a huge value; both are caught
                    // here, so only a failing insert ends the transfer.
                    t.body->reserve(static_cast<std::size_t>(length));
                } catch (const std::exception&) {
                    // An absurd announced length is not trusted; the body grows as it arrives.
                }
            }
        }
        t.body->insert(t.body->end(), data, data + n);
    } catch (const std::bad_alloc&) {
        t.out_of_memory = true;
        return 0;  // aborts the transfer
    }
    return n;
}

struct CurlDeleter {
    const Curl* api;
    void operator()(CURL* c) const { api->easy_cleanup(c); }
};
struct SlistDeleter {
    const Curl* api;
    void operator()(curl_slist* l) const { api->slist_free_all(l); }
};

}  // namespace

std::expected<HttpResponse, std::string> http_get(const HttpRequest& request) {
    const auto& loaded = curl_api();
    if (!loaded) return std::unexpected("request to " + request.url + " failed: " + loaded.error());
    const Curl& api = *loaded;

    // The deleter cleans the handle up on every return below.
    std::unique_ptr<CURL, CurlDeleter> curl(api.easy_init(), CurlDeleter{&api});
    if (!curl) return std::unexpected("cannot create an HTTP request");
    curl_slist* list = nullptr;
    for (const auto& h : request.headers) {
        // "Name;" is how libcurl sends a header with an empty value.
        const std::string line = h.value.empty() ? h.name + ";" : h.name + ": " + h.value;
        curl_slist* next = api.slist_append(list, line.c_str());
        // A failed append returns null and leaves the list as it was, so the list built so far is
        // freed here, before headers owns it.
        if (!next) {
            api.slist_free_all(list);
            return std::unexpected("out of memory");
        }
        list = next;
    }
    // libcurl does not copy the list given to CURLOPT_HTTPHEADER, so it must live until
    // easy_perform returns.
    const std::unique_ptr<curl_slist, SlistDeleter> headers(list, SlistDeleter{&api});

    HttpResponse response;
    Transfer transfer{&api, curl.get(), &response.body};
    // libcurl writes a message here on failure; zero-filling it lets error[0] tell whether one was
    // written.
    char error[CURL_ERROR_SIZE] = {};
    CURL* c = curl.get();
    api.easy_setopt(c, CURLOPT_URL, request.url.c_str());
    api.easy_setopt(c, CURLOPT_HTTPGET, 1L);
    api.easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
    api.easy_setopt(c, CURLOPT_USERAGENT, request.user_agent.c_str());
    // At most 10 redirects are followed, and both the first request and each redirect are limited
    // to http and https.
    api.easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
    api.easy_setopt(c, CURLOPT_MAXREDIRS, 10L);
    api.easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    api.easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    // This keeps libcurl from using signals, which matters when requests run on threads other than
    // the main one.
    api.easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    if (!request.proxy.empty()) {
        api.easy_setopt(c, CURLOPT_PROXY, request.proxy.c_str());
        api.easy_setopt(c, CURLOPT_NOPROXY, request.no_proxy.c_str());
    }
    // A CURLOPT_SSL_VERIFYHOST value of 2 checks the name; 0 turns the check off.
    api.easy_setopt(c, CURLOPT_SSL_VERIFYPEER, request.accept_invalid_certs ? 0L : 1L);
    api.easy_setopt(c, CURLOPT_SSL_VERIFYHOST, request.accept_invalid_hostnames ? 0L : 2L);
    api.easy_setopt(c, CURLOPT_WRITEFUNCTION, on_data);
    api.easy_setopt(c, CURLOPT_WRITEDATA, &transfer);
    api.easy_setopt(c, CURLOPT_ERRORBUFFER, error);

    const CURLcode rc = api.easy_perform(c);
    // This is checked before rc because the callback's abort also makes rc a write error; this
    // gives the clearer message.
    if (transfer.out_of_memory) return std::unexpected("out of memory while reading the answer of " + request.url);
    if (rc != CURLE_OK)
        return std::unexpected("request to " + request.url + " failed: " + (error[0] ? error : api.easy_strerror(rc)));
    // The status is read only after a completed transfer, and any code, 404 included, is returned
    // as an answer.
    long status = 0;
    api.easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    response.status = static_cast<int>(status);
    return response;
}

}  // namespace mvn::os
