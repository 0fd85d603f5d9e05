/*
 * Writes time-stamped log lines to standard error, to an optional file opened for appending, and
 * to an in-memory tail, all under one mutex. DropLog limits lines about drops and refusals in two
 * ways: one line per source endpoint per minute, and a budget of lines per minute in all. Admit
 * takes the DropLog lock, counts a drop and calls MayLog. Write then runs outside that lock and
 * goes through ServerLog::Line, which takes its own lock. It first reports what the previous
 * minute left out.
 */
#include "core/ServerLog.h"

#include <arpa/inet.h>

#include <ctime>

namespace kel::server {

ServerLog::~ServerLog() {
    if (file_) std::fclose(file_);
}

bool ServerLog::OpenFile(const std::string& path) {
    std::lock_guard<std::mutex> g(lock_);
    // Reopening closes the earlier file first, so at most one handle is held; on failure no file
    // is kept and lines go only to standard error and the tail.
    if (file_) std::fclose(file_);
    file_ = std::fopen(path.c_str(), "a");
    return file_ != nullptr;
}

void ServerLog::Line(std::string_view text) {
    char stamp[32];
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    // The stamp is UTC. It is built before the lock is taken, so the lock covers only the writes.
    gmtime_r(&t, &tm);
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &tm);
    std::string line = std::string(stamp) + " " + std::string(text);
    std::lock_guard<std::mutex> g(lock_);
    if (!quiet_) std::fprintf(stderr, "%s\n", line.c_str());
    if (file_) {
        std::fprintf(file_, "%s\n", line.c_str());
        // Flushed per line, so the file holds every line written so far even if the process stops
        // afterwards.
        std::fflush(file_);
    }
    recent_.push_back(std::move(line));
    // The tail is trimmed in steps. When it reaches 201 lines the oldest 100 are erased, so it
    // holds between 101 and 200 lines once it has filled.
    if (recent_.size() > 200) recent_.erase(recent_.begin(), recent_.begin() + 100);
}

std::vector<std::string> ServerLog::Recent() const {
    std::lock_guard<std::mutex> g(lock_);
    return recent_;
}

bool DropLog::MayLog(uint64_t key, Tick now, uint64_t& left_out) {
    // A new one-minute window starts on the first call and whenever 60000 ms have passed since the
    // last start. `left_out` takes the old window's unlogged count exactly once, at that moment.
    if (!window_open_ || TickElapsed(now, window_start_) >= 60000) {
        left_out = window_unlogged_;
        window_open_ = true;
        window_start_ = now;
        window_lines_ = 0;
        window_unlogged_ = 0;
    }
    auto it = last_.find(key);
    // A source already logged within the last minute is silenced. It is not counted in
    // window_unlogged_, which counts only sources the budget turned away.
    if (it != last_.end() && TickElapsed(now, it->second) < 60000) return false;
    if (window_lines_ >= kMaxLinesPerMinute) {
        ++window_unlogged_;
        return false;
    }
    ++window_lines_;
    last_[key] = now;
    // Only logged sources are remembered, so this stays short: at most two
    // windows' lines are younger than a minute.
    if (last_.size() > 2 * kMaxLinesPerMinute) {
        // Pruning runs only past 200 entries and removes those older than a minute; with the
        // budget of 100 a window, few can be younger.
        for (auto i = last_.begin(); i != last_.end();)
            i = TickElapsed(now, i->second) >= 60000 ? last_.erase(i) : std::next(i);
    }
    return true;
}

void DropLog::Write(uint64_t left_out, const std::string& line) {
    if (left_out > 0)
        log_.Line("left out of the log: " + std::to_string(left_out) +
                  " more lines of drops, refusals and guests in a minute");
    if (!line.empty()) log_.Line(line);
}

bool DropLog::Admit(uint32_t ip_net, uint16_t port, Tick now, bool drop, uint64_t& left_out) {
    // The address goes into bits 16 to 47 and the port into the low 16 bits, so every address and
    // port pair gives its own key.
    const uint64_t key = (static_cast<uint64_t>(ip_net) << 16) | port;
    std::lock_guard<std::mutex> g(lock_);
    if (drop) ++count_;
    return MayLog(key, now, left_out);
}

void DropLog::Dropped(uint32_t ip_net, uint16_t port, Tick now, std::string_view why) {
    uint64_t left_out = 0;
    // Admit releases the DropLog lock before Write runs, so ServerLog's lock is never taken while
    // DropLog's is held.
    const bool log_this = Admit(ip_net, port, now, true, left_out);
    // The line is made only when it is written: a flood calls this per datagram.
    Write(left_out, log_this ? "dropped from " + Endpoint(ip_net, port) + ": " + std::string(why) : std::string());
}

void DropLog::Limited(uint32_t ip_net, uint16_t port, Tick now, const std::string& line) {
    uint64_t left_out = 0;
    const bool log_this = Admit(ip_net, port, now, false, left_out);
    Write(left_out, log_this ? line : std::string());
}

uint64_t DropLog::Count() const {
    std::lock_guard<std::mutex> g(lock_);
    return count_;
}

std::string Endpoint(uint32_t ip_net, uint16_t port) {
    char buf[INET_ADDRSTRLEN] = {};
    in_addr a{};
    a.s_addr = ip_net;
    // The address is already in network byte order, as inet_ntop expects, so it is passed through
    // unchanged.
    inet_ntop(AF_INET, &a, buf, sizeof buf);
    return std::string(buf) + ":" + std::to_string(port);
}

} // namespace kel::server
