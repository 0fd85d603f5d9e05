#include "http/GuardedHttpServer.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace kel::server {

namespace {

using Clock = std::chrono::steady_clock;

// The dotted (or IPv6) text and port of either end of a connection.
std::string AddressOf(socket_t sock, bool peer, int& port) {
    sockaddr_storage ss{};
    socklen_t len = sizeof ss;
    auto* sa = reinterpret_cast<sockaddr*>(&ss);
    if ((peer ? getpeername(sock, sa, &len) : getsockname(sock, sa, &len)) != 0) return {};
    char text[INET6_ADDRSTRLEN] = {};
    if (ss.ss_family == AF_INET) {
        const auto* a = reinterpret_cast<const sockaddr_in*>(&ss);
        inet_ntop(AF_INET, &a->sin_addr, text, sizeof text);
        port = ntohs(a->sin_port);
    } else if (ss.ss_family == AF_INET6) {
        const auto* a = reinterpret_cast<const sockaddr_in6*>(&ss);
        inet_ntop(AF_INET6, &a->sin6_addr, text, sizeof text);
        port = ntohs(a->sin6_port);
    }
    return text;
}

// A connection's stream for the library's request handling: every wait
// ends at the connection's deadline, and reading stops at its byte bound.
class ConnectionStream : public httplib::Stream {
public:
    ConnectionStream(socket_t sock, const HttpLimits& limits)
        : sock_(sock), limits_(limits), deadline_(Clock::now() + limits.Deadline) {}

    bool is_readable() const override { return pos_ < len_ || Wait(POLLIN); }
    bool is_writable() const override { return Wait(POLLOUT); }

    ssize_t read(char* ptr, size_t size) override {
        if (pos_ == len_ && !Fill()) return -1;
        const size_t n = std::min(size, len_ - pos_);
        std::memcpy(ptr, buf_ + pos_, n);
        pos_ += n;
        return static_cast<ssize_t>(n);
    }

    ssize_t write(const char* ptr, size_t size) override {
        if (!Wait(POLLOUT)) return -1;
        ssize_t n;
        do n = ::send(sock_, ptr, size, MSG_NOSIGNAL | MSG_DONTWAIT);
        while (n < 0 && errno == EINTR);
        return n < 0 ? -1 : n;
    }

    void get_remote_ip_and_port(std::string& ip, int& port) const override { ip = AddressOf(sock_, true, port); }
    void get_local_ip_and_port(std::string& ip, int& port) const override { ip = AddressOf(sock_, false, port); }
    socket_t socket() const override { return sock_; }

private:
    // Waits for the socket within the time left; false when it is gone.
    bool Wait(short events) const {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline_ - Clock::now());
        if (left.count() <= 0) return false;
        const auto wait = std::min(left, limits_.IoTimeout);
        pollfd p{sock_, events, 0};
        int r;
        do r = ::poll(&p, 1, static_cast<int>(wait.count()));
        while (r < 0 && errno == EINTR);
        return r > 0;
    }

    // Reads what has come into the empty buffer; false at the end of the
    // connection, its deadline or its byte bound.
    bool Fill() {
        if (taken_ >= limits_.MaxRequestBytes || !Wait(POLLIN)) return false;
        const size_t want = std::min(sizeof buf_, limits_.MaxRequestBytes - taken_);
        ssize_t n;
        do n = ::recv(sock_, buf_, want, MSG_DONTWAIT);
        while (n < 0 && errno == EINTR);
        if (n <= 0) return false;
        taken_ += static_cast<size_t>(n);
        pos_ = 0;
        len_ = static_cast<size_t>(n);
        return true;
    }

    const socket_t sock_;
    const HttpLimits& limits_;
    const Clock::time_point deadline_;
    char buf_[4096];
    size_t pos_ = 0, len_ = 0, taken_ = 0;
};

const char kBusy[] =
    "HTTP/1.1 503 Service Unavailable\r\nConnection: close\r\nContent-Type: text/plain\r\n"
    "Content-Length: 38\r\n\r\nToo many connections from one address\n";

} // namespace

GuardedHttpServer::GuardedHttpServer(HttpLimits limits) : limits_(limits) {
    new_task_queue = [n = limits_.Workers] { return new httplib::ThreadPool(n); };
}

bool GuardedHttpServer::process_and_close_socket(socket_t sock) {
    int port = 0;
    const std::string address = AddressOf(sock, true, port);
    bool ok = false;
    if (Admit(address, sock)) {
        ConnectionStream stream(sock, limits_);
        bool closed = false;
        ok = process_request(stream, /*close_connection=*/true, closed, nullptr);
        Release(address, sock);
    } else {
        // Whatever of the request has come is read first, so that closing
        // does not reset the connection before the answer is read.
        char sink[4096];
        for (int i = 0; i < 16 && ::recv(sock, sink, sizeof sink, MSG_DONTWAIT) > 0; ++i) {
        }
        (void)!::send(sock, kBusy, sizeof kBusy - 1, MSG_NOSIGNAL | MSG_DONTWAIT);
    }
    ::shutdown(sock, SHUT_RDWR);
    ::close(sock);
    return ok;
}

bool GuardedHttpServer::Admit(const std::string& address, socket_t sock) {
    std::lock_guard lock(mutex_);
    if (closing_) return false;
    int& count = per_address_[address];
    if (count >= limits_.PerAddress) {
        if (count == 0) per_address_.erase(address);
        ++refused_;
        return false;
    }
    ++count;
    open_.insert(sock);
    return true;
}

void GuardedHttpServer::Release(const std::string& address, socket_t sock) {
    std::lock_guard lock(mutex_);
    open_.erase(sock);
    auto it = per_address_.find(address);
    if (it != per_address_.end() && --it->second <= 0) per_address_.erase(it);
}

void GuardedHttpServer::CloseConnections() {
    std::lock_guard lock(mutex_);
    closing_ = true;
    // Only sockets still open are in the set (a worker leaves it before it
    // closes its socket), so no number here can belong to another file.
    for (socket_t sock : open_) ::shutdown(sock, SHUT_RDWR);
}

size_t GuardedHttpServer::Refused() const {
    std::lock_guard lock(mutex_);
    return refused_;
}

} // namespace kel::server
