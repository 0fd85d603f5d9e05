#pragma once
// One thread that reads many sockets: what SocketReadThread does for one
// socket, for every socket added, waiting in epoll for whichever is
// readable. A process with hundreds of endpoints (a load run's bots) then
// has a few receive threads instead of hundreds, which on a small machine
// spent more time switching between each other than reading.
//
// Each socket is handled as SocketReadThread handles its own: up to kBatch
// calls of `on_readable` while it consumes a datagram (or `buffered` tells
// that datagrams already read wait in memory), then `batch_end`; sockets
// with datagrams left over get their next run after the other ready ones.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

namespace kel {

class SharedSocketReader {
public:
    using Id = uint64_t;
    static constexpr int kBatch = 64;

    // Starts the thread; throws std::system_error if its epoll or eventfd
    // cannot be made.
    SharedSocketReader();
    // Ends the thread; the sockets still added are no longer read.
    ~SharedSocketReader();
    SharedSocketReader(const SharedSocketReader&) = delete;
    SharedSocketReader& operator=(const SharedSocketReader&) = delete;

    // Starts reading `fd` (handlers as for SocketReadThread::Start); 0 when
    // the descriptor cannot be watched. Safe from any thread.
    Id Add(int fd, std::function<bool()> on_readable, std::function<bool()> buffered = {},
           std::function<void()> batch_end = {});
    // Stops reading the socket: when it returns, none of its handlers runs
    // or will run again, so the socket may close. Safe from any thread but
    // this reader's own (a handler must not remove a socket).
    void Remove(Id id);
    // Sockets being read.
    size_t Count() const;

private:
    struct Entry {
        int fd;
        std::function<bool()> on_readable, buffered;
        std::function<void()> batch_end;
    };
    void Run();
    // Runs one socket's batch; true when it has datagrams left over.
    static bool Serve(Entry& e);

    int epoll_fd_ = -1;
    int event_fd_ = -1;
    mutable std::mutex lock_;
    std::condition_variable idle_; // signalled when a socket's batch ends
    std::unordered_map<Id, std::shared_ptr<Entry>> entries_;
    Id next_id_ = 0;
    Id running_ = 0; // the socket whose handlers run now
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

} // namespace kel
