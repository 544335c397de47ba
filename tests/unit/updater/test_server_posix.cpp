#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <stdexcept>

#include "updater/test_server.hpp"

namespace mvn::test {
namespace {

int listen_on_loopback(int& port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 16) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
        throw std::runtime_error("test server: cannot listen on 127.0.0.1");
    port = ntohs(addr.sin_port);
    return fd;
}

bool send_all(int fd, std::string_view data) {
    while (!data.empty()) {
        const ssize_t n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
        if (n <= 0) return false;
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

}  // namespace

TestServer::TestServer() : listener_(listen_on_loopback(port_)), thread_([this] { serve(); }) {}

TestServer::~TestServer() {
    stopping_ = true;
    ::shutdown(listener_, SHUT_RDWR);
    thread_.join();
    ::close(listener_);
}

void TestServer::answer(const std::string& path, Answer answer) {
    std::lock_guard lock(mutex_);
    answers_[path] = std::move(answer);
}

std::string TestServer::url(std::string_view path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

std::vector<TestServer::Request> TestServer::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

std::string TestServer::unreachable_url(std::string_view path) {
    int port = 0;
    ::close(listen_on_loopback(port));  // the port was free a moment ago and nobody listens now
    return "http://127.0.0.1:" + std::to_string(port) + std::string(path);
}

void TestServer::serve() {
    while (!stopping_) {
        pollfd p{listener_, POLLIN, 0};
        if (::poll(&p, 1, 200) <= 0) continue;
        const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) continue;
        handle(client);
        ::close(client);
    }
}

void TestServer::handle(int client) {
    std::string head;
    char buf[4096];
    while (head.find("\r\n\r\n") == std::string::npos) {
        const ssize_t n = ::recv(client, buf, sizeof buf, 0);
        if (n <= 0) return;
        head.append(buf, static_cast<std::size_t>(n));
    }
    Request request;
    const auto first_end = head.find("\r\n");
    const auto line = head.substr(0, first_end);
    const auto sp1 = line.find(' '), sp2 = line.rfind(' ');
    request.path = line.substr(sp1 + 1, sp2 - sp1 - 1);
    for (std::size_t at = first_end + 2; at < head.size();) {
        const auto end = head.find("\r\n", at);
        const auto header = head.substr(at, end - at);
        if (header.empty()) break;
        const auto colon = header.find(':');
        std::string name = header.substr(0, colon);
        std::ranges::transform(name, name.begin(), [](unsigned char c) { return std::tolower(c); });
        request.headers[name] = header.substr(header.find_first_not_of(' ', colon + 1));
        at = end + 2;
    }
    Answer answer{404, "not found"};
    {
        std::lock_guard lock(mutex_);
        requests_.push_back(request);
        if (const auto it = answers_.find(request.path); it != answers_.end()) answer = it->second;
    }
    std::string response = "HTTP/1.1 " + std::to_string(answer.status) + " Test\r\nConnection: close\r\n";
    if (answer.status != 204) response += "Content-Length: " + std::to_string(answer.body.size()) + "\r\n";
    response += "\r\n";
    if (send_all(client, response) && answer.status != 204) send_all(client, answer.body);
}

}  // namespace mvn::test
