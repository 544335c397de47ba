/*
 * Keeps the per-path answers and the log of requests under one mutex shared by answer(),
 * requests() and respond(). respond() parses a request head into a path and lower-cased headers,
 * records it, and builds the response from the stored answer, or a 404 for an unknown path.
 */
#include "updater/test_server.hpp"

#include <algorithm>
#include <cctype>

namespace mvn::test {

void TestServer::answer(const std::string& path, Answer answer) {
    std::lock_guard lock(mutex_);
    answers_[path] = std::move(answer);
}

std::string TestServer::url(std::string_view path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

std::vector<TestServer::Request> TestServer::requests() const {
    std::lock_guard lock(mutex_);
    // Returns a copy taken under the lock, so the caller can read it while more requests are being
    // recorded.
    return requests_;
}

std::string TestServer::respond(const std::string& head) {
    Request request;
    const auto first_end = head.find("\r\n");
    const auto line = head.substr(0, first_end);
    const auto sp1 = line.find(' '), sp2 = line.rfind(' ');
    // The path is whatever lies between the first and the last space of the request line, so "GET
    // /x HTTP/1.1" gives "/x".
    request.path = line.substr(sp1 + 1, sp2 - sp1 - 1);
    for (std::size_t at = first_end + 2; at < head.size();) {
        const auto end = head.find("\r\n", at);
        const auto header = head.substr(at, end - at);
        // The blank line at the end of the head ends the header loop.
        if (header.empty()) break;
        const auto colon = header.find(':');
        std::string name = header.substr(0, colon);
        std::ranges::transform(name, name.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        // The value starts after the colon and any spaces following it; a repeated header keeps
        // its last value.
        request.headers[name] = header.substr(header.find_first_not_of(' ', colon + 1));
        at = end + 2;
    }
    Answer answer{404, "not found"};
    {
        std::lock_guard lock(mutex_);
        // Every request is recorded, including those that get the 404.
        requests_.push_back(request);
        if (const auto it = answers_.find(request.path); it != answers_.end()) answer = it->second;
    }
    // Connection: close tells the client that each connection carries one request and one
    // response.
    std::string response = "HTTP/1.1 " + std::to_string(answer.status) + " Test\r\nConnection: close\r\n";
    // A 204 answer gets neither a Content-Length nor a body.
    if (answer.status != 204) response += "Content-Length: " + std::to_string(answer.body.size()) + "\r\n";
    response += "\r\n";
    if (answer.status != 204) response += answer.body;
    return response;
}

}  // namespace mvn::test
