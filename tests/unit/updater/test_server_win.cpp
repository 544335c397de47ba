#include <winsock2.h>
#include <ws2tcpip.h>

#include <algorithm>
#include <mutex>
#include <stdexcept>

#include "updater/test_server.hpp"

namespace mvn::test {
namespace {

SOCKET listen_on_loopback(int& port) {
    static std::once_flag once;
    std::call_once(once, [] {
        WSADATA data;
        WSAStartup(MAKEWORD(2, 2), &data);
    });
    const SOCKET s = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int len = sizeof addr;
    if (s == INVALID_SOCKET || ::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(s, 16) != 0 ||
        ::getsockname(s, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
        throw std::runtime_error("test server: cannot listen on 127.0.0.1");
    port = ntohs(addr.sin_port);
    return s;
}

bool send_all(SOCKET s, std::string_view data) {
    while (!data.empty()) {
        const int n = ::send(s, data.data(), static_cast<int>(std::min<std::size_t>(data.size(), 1 << 20)), 0);
        if (n <= 0) return false;
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

}  // namespace

TestServer::TestServer()
    : listener_(static_cast<std::intptr_t>(listen_on_loopback(port_))), thread_([this] { serve(); }) {}

TestServer::~TestServer() {
    stopping_ = true;
    thread_.join();
    ::closesocket(static_cast<SOCKET>(listener_));
}

std::string TestServer::unreachable_url(std::string_view path) {
    int port = 0;
    ::closesocket(listen_on_loopback(port));  // the port was free a moment ago and nobody listens now
    return "http://127.0.0.1:" + std::to_string(port) + std::string(path);
}

void TestServer::serve() {
    while (!stopping_) {
        WSAPOLLFD p{static_cast<SOCKET>(listener_), POLLRDNORM, 0};
        if (WSAPoll(&p, 1, 200) <= 0) continue;
        const SOCKET client = ::accept(static_cast<SOCKET>(listener_), nullptr, nullptr);
        if (client == INVALID_SOCKET) continue;
        handle(static_cast<std::intptr_t>(client));
        ::shutdown(client, SD_SEND);
        ::closesocket(client);
    }
}

void TestServer::handle(std::intptr_t client_socket) {
    const SOCKET client = static_cast<SOCKET>(client_socket);
    std::string head;
    char buf[4096];
    while (head.find("\r\n\r\n") == std::string::npos) {
        const int n = ::recv(client, buf, sizeof buf, 0);
        if (n <= 0) return;
        head.append(buf, static_cast<std::size_t>(n));
    }
    send_all(client, respond(head));
}

}  // namespace mvn::test
