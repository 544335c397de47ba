#pragma once
// A small HTTP/1.1 server on 127.0.0.1 for the updater's tests: fixed answers per path,
// one connection at a time, every request recorded.
#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace mvn::test {

class TestServer {
public:
    struct Answer {
        int status = 200;
        std::string body;
    };
    struct Request {
        std::string path;
        std::map<std::string, std::string> headers;  // names in lower case
    };

    TestServer();
    ~TestServer();
    TestServer(const TestServer&) = delete;
    TestServer& operator=(const TestServer&) = delete;

    void answer(const std::string& path, Answer answer);
    std::string url(std::string_view path) const;
    std::vector<Request> requests() const;

    // An address on which nothing listens.
    static std::string unreachable_url(std::string_view path);

private:
    void serve();
    void handle(std::intptr_t client);
    // The whole answer to one request head; records the request.
    std::string respond(const std::string& head);

    int port_ = 0;  // set by the listener's creation, so declared before it
    std::intptr_t listener_ = -1;  // a socket
    std::atomic<bool> stopping_{false};
    mutable std::mutex mutex_;
    std::map<std::string, Answer> answers_;
    std::vector<Request> requests_;
    std::thread thread_;
};

}  // namespace mvn::test
