#pragma once
// What the relay's loopback tests share: a plain endpoint that records
// what reaches it, and a wait that runs the loop's posted tasks while the
// datagrams travel over real sockets (bounded in real time; nothing waits
// for a time-out to pass).
#include <arpa/inet.h>

#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/ManualLoop.h"
#include "transport/Udp.h"

namespace kel::server::test {

inline const uint32_t kLoopbackIp = htonl(INADDR_LOOPBACK);

struct Peer {
    TUDP udp;
    std::mutex m;
    std::vector<std::vector<uint8_t>> got;
    Peer() {
        udp.OnRecv = [this](uint32_t, uint16_t, const uint8_t* b, int32_t n) {
            std::lock_guard g(m);
            got.emplace_back(b, b + n);
        };
        udp.SetActive(true);
    }
    // The receive thread goes before the members it writes to.
    ~Peer() { udp.SetActive(false); }
    size_t Count() {
        std::lock_guard g(m);
        return got.size();
    }
    std::vector<uint8_t> At(size_t i) {
        std::lock_guard g(m);
        return got.at(i);
    }
    void SendTo(uint16_t port, const std::vector<uint8_t>& bytes) {
        udp.Send(kLoopbackIp, port, bytes.data(), static_cast<int32_t>(bytes.size()));
    }
};

template <class F> bool Until(ManualLoop& loop, F done) {
    for (int i = 0; i < 5000; ++i) {
        loop.RunUntilIdle();
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

} // namespace kel::server::test
