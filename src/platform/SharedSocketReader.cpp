/*
 * Runs one epoll thread that reads every added socket. Add stores an Entry under a fresh id and
 * watches its descriptor level-triggered, Run takes the ready ids and calls Serve on each outside
 * the lock, and Remove unregisters an id, then waits until it is not the one running. The eventfd,
 * keyed 0, wakes the thread when the destructor stops it. Ids whose batch left datagrams in memory
 * are carried into the next round, where epoll_wait does not block.
 */
#include "platform/SharedSocketReader.h"

#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

namespace kel {

namespace {

// The eventfd's key in epoll; socket ids start at 1.
constexpr uint64_t kWakeKey = 0;
// Events taken per epoll_wait; any further ready sockets are reported by the next call, since
// watching is level-triggered.
constexpr int kEvents = 64;

} // namespace

SharedSocketReader::SharedSocketReader() {
    epoll_fd_ = epoll_create1(EPOLL_CLOEXEC);
    if (epoll_fd_ < 0) throw std::system_error(errno, std::generic_category(), "epoll_create1");
    event_fd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.u64 = kWakeKey;
    // Both descriptors made so far are closed before throwing, since no destructor runs for a
    // constructor that throws; errno is saved first because close may change it.
    if (event_fd_ < 0 || epoll_ctl(epoll_fd_, EPOLL_CTL_ADD, event_fd_, &ev) != 0) {
        const int err = errno;
        if (event_fd_ >= 0) close(event_fd_);
        close(epoll_fd_);
        throw std::system_error(err, std::generic_category(), "eventfd");
    }
    // Started last, once both descriptors exist, because Run uses them at once.
    thread_ = std::thread([this] { Run(); });
}

SharedSocketReader::~SharedSocketReader() {
    // Set before the eventfd write so the woken thread sees it at its loop check; the callers'
    // sockets are not closed here.
    stop_.store(true, std::memory_order_release);
    uint64_t one = 1;
    [[maybe_unused]] ssize_t n = write(event_fd_, &one, sizeof one);
    thread_.join();
    close(event_fd_);
    close(epoll_fd_);
}

SharedSocketReader::Id SharedSocketReader::Add(int fd, std::function<bool()> on_readable,
                                               std::function<bool()> buffered, std::function<void()> batch_end) {
    auto e = std::make_shared<Entry>(Entry{fd, std::move(on_readable), std::move(buffered), std::move(batch_end)});
    std::lock_guard g(lock_);
    // Counting from 1 keeps every id apart from kWakeKey and leaves 0 free to mean failure; the
    // lock is held across epoll_ctl, so Run cannot look up the id before it is stored.
    const Id id = ++next_id_;
    entries_.emplace(id, std::move(e));
    epoll_event ev{};
    ev.events = EPOLLIN; // level-triggered: a socket left readable comes back
    ev.data.u64 = id;
    if (epoll_ctl(epoll_fd_, EPOLL_CTL_ADD, fd, &ev) != 0) {
        entries_.erase(id);
        return 0;
    }
    return id;
}

void SharedSocketReader::Remove(Id id) {
    std::unique_lock g(lock_);
    auto it = entries_.find(id);
    if (it == entries_.end()) return;
    // The descriptor leaves epoll while still open: the caller closes it only after Remove
    // returns.
    epoll_ctl(epoll_fd_, EPOLL_CTL_DEL, it->second->fd, nullptr);
    entries_.erase(it);
    // An event already taken for it finds no entry; a batch under way ends
    // before the caller may close the socket.
    idle_.wait(g, [&] { return running_ != id; });
}

size_t SharedSocketReader::Count() const {
    std::lock_guard g(lock_);
    return entries_.size();
}

bool SharedSocketReader::Serve(Entry& e) {
    // Stops at the first call returning false; a throwing handler counts as true so the batch goes
    // on.
    for (int i = 0; i < kBatch; ++i) {
        bool more = false;
        try {
            more = e.on_readable && e.on_readable();
        } catch (...) {
            // A handler's failure must not end the thread.
            more = true;
        }
        if (!more) break;
    }
    try {
        // Runs once per Serve, even when no call consumed anything; its exceptions are swallowed.
        if (e.batch_end) e.batch_end();
    } catch (...) {
    }
    // Datagrams read into memory are invisible to epoll; those still
    // waiting on the socket bring it back by themselves.
    try {
        return e.buffered && e.buffered();
    } catch (...) {
        return false;
    }
}

void SharedSocketReader::Run() {
    epoll_event events[kEvents];
    std::vector<Id> ready, left_over;
    while (!stop_.load(std::memory_order_acquire)) {
        // Sockets with datagrams in memory are served without waiting.
        const int n = epoll_wait(epoll_fd_, events, kEvents, left_over.empty() ? -1 : 0);
        // On EINTR n is negative, so no events are taken, but the carried-over ids are still
        // served; any other error ends the thread.
        if (n < 0 && errno != EINTR) break;
        // Carried-over ids come first; new ones are added only if absent, so each socket is served
        // once per round, e.g. carried {3} with events for 3 and 5 gives {3, 5}.
        ready.swap(left_over);
        left_over.clear();
        for (int i = 0; i < n; ++i) {
            if (events[i].data.u64 == kWakeKey) {
                uint64_t drain;
                [[maybe_unused]] ssize_t r = read(event_fd_, &drain, sizeof drain);
                continue;
            }
            if (std::find(ready.begin(), ready.end(), events[i].data.u64) == ready.end())
                ready.push_back(events[i].data.u64);
        }
        for (Id id : ready) {
            // Once stopping, the rest of the round is skipped.
            if (stop_.load(std::memory_order_acquire)) break;
            std::shared_ptr<Entry> e;
            {
                std::lock_guard g(lock_);
                auto it = entries_.find(id);
                if (it == entries_.end()) continue; // removed meanwhile
                e = it->second;
                // Set under the same lock as the lookup, so a Remove that erases the entry from
                // now on waits for this batch.
                running_ = id;
            }
            // Runs without the lock so Add and Count from other threads are not held up; the
            // shared_ptr keeps the Entry alive if Remove erases it meanwhile.
            const bool more = Serve(*e);
            {
                std::lock_guard g(lock_);
                running_ = 0;
            }
            // Wakes every Remove waiting for this id.
            idle_.notify_all();
            if (more) left_over.push_back(id);
        }
    }
}

} // namespace kel
