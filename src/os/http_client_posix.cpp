#include <curl/curl.h>

#include <memory>
#include <mutex>
#include <new>

#include "os/http_client.hpp"

namespace mvn::os {
namespace {

struct Transfer {
    CURL* curl;
    std::vector<std::uint8_t>* body;
    bool reserved = false;
    bool out_of_memory = false;
};

std::size_t on_data(char* data, std::size_t size, std::size_t count, void* user) {
    auto& t = *static_cast<Transfer*>(user);
    const std::size_t n = size * count;
    try {
        if (!t.reserved) {
            // Reserving the announced length keeps the peak at one package size, where growing
            // by doubling would copy it and briefly hold it two or three times over.
            t.reserved = true;
            curl_off_t length = -1;
            if (curl_easy_getinfo(t.curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK && length > 0) {
                try {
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
    void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct SlistDeleter {
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

}  // namespace

std::expected<HttpResponse, std::string> http_get(const HttpRequest& request) {
    static std::once_flag init;
    std::call_once(init, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });

    std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
    if (!curl) return std::unexpected("cannot create an HTTP request");
    curl_slist* list = nullptr;
    for (const auto& h : request.headers) {
        // "Name;" is how libcurl sends a header with an empty value.
        const std::string line = h.value.empty() ? h.name + ";" : h.name + ": " + h.value;
        curl_slist* next = curl_slist_append(list, line.c_str());
        if (!next) {
            curl_slist_free_all(list);
            return std::unexpected("out of memory");
        }
        list = next;
    }
    const std::unique_ptr<curl_slist, SlistDeleter> headers(list);

    HttpResponse response;
    Transfer transfer{curl.get(), &response.body};
    char error[CURL_ERROR_SIZE] = {};
    CURL* c = curl.get();
    curl_easy_setopt(c, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(c, CURLOPT_USERAGENT, request.user_agent.c_str());
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(c, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, request.accept_invalid_certs ? 0L : 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, request.accept_invalid_hostnames ? 0L : 2L);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, on_data);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error);

    const CURLcode rc = curl_easy_perform(c);
    if (transfer.out_of_memory) return std::unexpected("out of memory while reading the answer of " + request.url);
    if (rc != CURLE_OK)
        return std::unexpected("request to " + request.url + " failed: " + (error[0] ? error : curl_easy_strerror(rc)));
    long status = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    response.status = static_cast<int>(status);
    return response;
}

}  // namespace mvn::os
