#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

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
    thread_.join();
    ::close(static_cast<int>(listener_));
}

std::string TestServer::unreachable_url(std::string_view path) {
    int port = 0;
    ::close(listen_on_loopback(port));  // the port was free a moment ago and nobody listens now
    return "http://127.0.0.1:" + std::to_string(port) + std::string(path);
}

void TestServer::serve() {
    while (!stopping_) {
        pollfd p{static_cast<int>(listener_), POLLIN, 0};
        if (::poll(&p, 1, 200) <= 0) continue;
        const int client = ::accept4(static_cast<int>(listener_), nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) continue;
        handle(client);
        ::close(client);
    }
}

void TestServer::handle(std::intptr_t client_socket) {
    const int client = static_cast<int>(client_socket);
    std::string head;
    char buf[4096];
    while (head.find("\r\n\r\n") == std::string::npos) {
        const ssize_t n = ::recv(client, buf, sizeof buf, 0);
        if (n <= 0) return;
        head.append(buf, static_cast<std::size_t>(n));
    }
    send_all(client, respond(head));
}

}  // namespace mvn::test
