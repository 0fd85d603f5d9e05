#pragma once
// The server's log: one time-stamped line per session event, to standard
// error and, when configured, appended to a file. Thread-safe.
#include <cstdint>
#include <cstdio>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Tick.h"

namespace kel::server {

class ServerLog {
public:
    ServerLog() = default;
    ~ServerLog();
    ServerLog(const ServerLog&) = delete;
    ServerLog& operator=(const ServerLog&) = delete;

    bool OpenFile(const std::string& path);
    void SetQuiet(bool quiet) { quiet_ = quiet; }
    void Line(std::string_view text);

    // The last lines written, for tests and the status page.
    std::vector<std::string> Recent() const;

private:
    mutable std::mutex lock_;
    FILE* file_ = nullptr;
    bool quiet_ = false;
    std::vector<std::string> recent_;
};

// Drops of bad datagrams, and what anybody can make the server do as fast
// as he likes (refused logins, registrations and room entries, guest
// logins), are logged at most once per source and minute, and at most
// kMaxLinesPerMinute in all: a flood from many sources (every port is a
// source) would otherwise still flood the log. What a minute left out is
// told in one line at the next such line after it.
class DropLog {
public:
    static constexpr int kMaxLinesPerMinute = 100;

    explicit DropLog(ServerLog& log) : log_(log) {}
    void Dropped(uint32_t ip_net, uint16_t port, Tick now, std::string_view why);
    // Any other such line: logged under the same bounds.
    void Limited(uint32_t ip_net, uint16_t port, Tick now, const std::string& line);
    uint64_t Count() const;
    ServerLog& Log() const { return log_; }

private:
    // Whether a line from this source may be logged now; `left_out` gets
    // what the last minute did not log when a new minute begins. Admit
    // takes the lock (and counts a drop); MayLog runs under it.
    bool Admit(uint32_t ip_net, uint16_t port, Tick now, bool drop, uint64_t& left_out);
    bool MayLog(uint64_t key, Tick now, uint64_t& left_out);
    void Write(uint64_t left_out, const std::string& line);

    ServerLog& log_;
    mutable std::mutex lock_;
    std::map<uint64_t, Tick> last_;  // sources logged lately
    uint64_t count_ = 0;
    bool window_open_ = false;
    Tick window_start_ = 0;
    int window_lines_ = 0;
    uint64_t window_unlogged_ = 0;  // drops of new sources the budget left out
};

// "a.b.c.d:port"
std::string Endpoint(uint32_t ip_net, uint16_t port);

} // namespace kel::server
