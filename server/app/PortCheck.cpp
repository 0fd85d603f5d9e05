#include "app/PortCheck.h"

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace kel::server {

namespace {

bool Listening(sockaddr_in a) {
    if (a.sin_addr.s_addr == htonl(INADDR_ANY)) a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return true; // cannot tell: busy, as before
    const bool answered = connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    const bool refused = !answered && errno == ECONNREFUSED;
    close(fd);
    return !refused;
}

} // namespace

bool PortFree(PortKind kind, const std::string& host, uint16_t port) {
    int fd = socket(AF_INET, kind == PortKind::Udp ? SOCK_DGRAM : SOCK_STREAM, 0);
    if (fd < 0) return false;
    if (kind == PortKind::Tcp) {
        // Connections of an earlier run in TIME_WAIT do not make the port
        // busy; a listener does, unless this socket also asked to share it.
        int on = 1;
        setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    }
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_ANY);
    if (!host.empty() && inet_pton(AF_INET, host.c_str(), &a.sin_addr) != 1) {
        close(fd);
        return false;
    }
    bool ok = bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    if (ok && kind == PortKind::Tcp) ok = listen(fd, 1) == 0;
    const int why = errno;
    close(fd);
    if (ok || kind != PortKind::Tcp || why != EADDRINUSE) return ok;
    // The server's end of a connection its clients have not closed (a
    // browser's kept-alive page) outlives the server in FIN_WAIT2 for about
    // a minute and makes the plain bind fail, though the web server's own
    // bind (which also shares the port) succeeds. Only a listener makes the
    // port busy: nobody answering a connection means it is free.
    return !Listening(a);
}

} // namespace kel::server
