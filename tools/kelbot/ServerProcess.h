#pragma once
// The community server as a child process, for load runs and the tests of
// the server program itself: kelserver (beside the calling program, or a
// given path) on free loopback ports, with a data folder of its own. The
// ports stay the same across restarts, as an operator's would.
#include <sys/types.h>

#include <array>
#include <cstdint>
#include <string>

namespace kel {

class TServerProcess {
public:
    TServerProcess();
    ~TServerProcess();
    TServerProcess(const TServerProcess&) = delete;
    TServerProcess& operator=(const TServerProcess&) = delete;

    // The program started; kelserver beside this process by default.
    std::string Program;
    // Ports, chosen free at construction; Http 0 runs no web server.
    uint16_t Hall = 0, Media = 0, Http = 0;
    std::array<uint16_t, 3> Rooms{};

    // Writes `folder`/kelserver.ini (the ports, loopback only, and the
    // `extra` lines of [Server]), starts the server with that folder as its
    // data folder and waits (at most 10 s) until it listens.
    bool Start(const std::string& folder, const std::string& extra, std::string& error);
    // Starts again with the same folder, ports and settings.
    bool Restart(std::string& error);
    // SIGTERM, and a wait for the end (SIGKILL after 5 s).
    void Stop();
    // SIGKILL, as a crash would end it.
    void Kill();
    bool Alive() const;
    pid_t Pid() const { return pid_; }
    const std::string& Folder() const { return dir_; }
    // What the server wrote to its log file so far.
    std::string Log() const;

    // Processor time used so far, in seconds.
    double CpuSeconds() const;
    // Resident memory in kB.
    long RssKb() const;

    // A UDP or TCP port nothing listens on at the moment.
    static uint16_t FreeUdpPort();
    static uint16_t FreeTcpPort();

private:
    std::string dir_, extra_;
    // -1 once the child has been reaped (Alive may reap it).
    mutable pid_t pid_ = -1;
    size_t log_mark_ = 0; // the log's length when the running server started
};

} // namespace kel
