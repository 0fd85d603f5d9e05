#pragma once
// The HTTP library's server with bounds on what one connection may take.
// On its own the library lets a connection that trickles a byte every few
// seconds hold a worker for as long as it likes (its time-out is per read),
// so a handful of slow connections stop the web port for everybody, and it
// keeps every header line a client sends, so an endless header takes the
// server's memory. Here every connection has a deadline for its whole
// request and answer, a bound on the bytes read from it, and one address
// may hold only a share of the workers.
#include <chrono>
#include <cstddef>
#include <map>
#include <mutex>
#include <set>
#include <string>

#include <httplib.h>

namespace kel::server {

struct HttpLimits {
    // From the connection's acceptance to the last byte of its answer.
    std::chrono::milliseconds Deadline{10000};
    // The longest wait for one read or write inside the deadline.
    std::chrono::milliseconds IoTimeout{5000};
    // Bytes read from one connection in all (request line, headers, body).
    size_t MaxRequestBytes = 128 * 1024;
    // Workers, and the connections one address may have with them at once:
    // a quarter of them, so one address cannot take them all, and plenty
    // for many users behind one address, each of whom holds a connection
    // for milliseconds.
    size_t Workers = 64;
    int PerAddress = 16;
};

// One request per connection: the pages are small and a kept-alive
// connection would only hold a worker.
class GuardedHttpServer : public httplib::Server {
public:
    explicit GuardedHttpServer(HttpLimits limits);

    // Ends every connection being served and every one that comes after;
    // with stop() the workers finish at once.
    void CloseConnections();

    // Connections answered 503 because their address had too many.
    size_t Refused() const;

private:
    bool process_and_close_socket(socket_t sock) override;
    bool Admit(const std::string& address, socket_t sock);
    void Release(const std::string& address, socket_t sock);

    const HttpLimits limits_;
    mutable std::mutex mutex_;
    std::map<std::string, int> per_address_;
    std::set<socket_t> open_;
    bool closing_ = false;
    size_t refused_ = 0;
};

} // namespace kel::server
