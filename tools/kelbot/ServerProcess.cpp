/*
 * Runs the server program as a forked child on loopback ports picked at construction, then watches
 * and measures it. Start writes kelserver.ini into the data folder and hands over to Restart.
 * Restart forks, execs the program with that config and folder, and polls the log for "listening"
 * beyond the length recorded before the fork. Stop, Kill and Alive all reap through waitpid and
 * set pid_ to -1, so a reaped number is not signalled later. CpuSeconds and RssKb read /proc
 * entries for the current pid_.
 */
#include "ServerProcess.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "platform/AppFolder.h"
#include "platform/UdpSocket.h"

namespace kel {

uint16_t TServerProcess::FreeUdpPort() {
    UdpSocket s;
    // Opening on port 0 lets the system choose a port, which BoundPort reports; 0 means the open
    // failed.
    return s.Open(0) == 0 ? s.BoundPort() : 0;
}

uint16_t TServerProcess::FreeTcpPort() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    uint16_t port = 0;
    // Binding to port 0 on loopback makes the kernel assign a port, and getsockname reads it back.
    // Once the socket closes, the port is only free for the moment and another process could take
    // it.
    if (fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
        port = ntohs(a.sin_port);
    if (fd >= 0) close(fd);
    return port;
}

TServerProcess::TServerProcess() : Program(ApplicationFolder() + "kelserver") {
    // Http is not set here, so it stays 0 and no web server runs unless the caller sets it before
    // Start.
    Hall = FreeUdpPort();
    for (auto& p : Rooms) p = FreeUdpPort();
    Media = FreeUdpPort();
}

TServerProcess::~TServerProcess() { Stop(); }

std::string TServerProcess::Log() const {
    std::ifstream f(dir_ + "/kelserver.log");
    // A missing log file leaves the stream failed, which gives an empty string.
    return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

bool TServerProcess::Start(const std::string& folder, const std::string& extra, std::string& error) {
    dir_ = folder;
    extra_ = extra;
    std::filesystem::create_directories(dir_);
    std::ofstream ini(dir_ + "/kelserver.ini");
    // Http is written even when it is 0, and the extra_ lines follow the ports inside the same
    // [Server] section.
    ini << "[Server]\nListenAddress=127.0.0.1\nPortHall=" << Hall << "\nPortRoom1=" << Rooms[0]
        << "\nPortRoom2=" << Rooms[1] << "\nPortRoom3=" << Rooms[2] << "\nPortMedia=" << Media
        << "\nPortHttp=" << Http << "\n"
        << extra_ << "\n";
    ini.close();
    return Restart(error);
}

bool TServerProcess::Restart(std::string& error) {
    if (Alive()) Stop();
    // The log file persists across restarts, so the mark keeps an earlier run's "listening" line
    // from counting for this one.
    log_mark_ = Log().size();
    pid_ = fork();
    if (pid_ < 0) {
        error = "fork failed";
        return false;
    }
    if (pid_ == 0) {
        const std::string out = dir_ + "/server.out";
        // In the child, stdin comes from /dev/null and stdout and stderr append to server.out.
        // Exit 126 means a redirection failed, and 127 means execl returned.
        if (!freopen("/dev/null", "r", stdin) || !freopen(out.c_str(), "a", stdout) || !freopen(out.c_str(), "a", stderr))
            _exit(126);
        const std::string cfg = dir_ + "/kelserver.ini";
        execl(Program.c_str(), Program.c_str(), "--config", cfg.c_str(), "--data", dir_.c_str(),
              static_cast<char*>(nullptr));
        _exit(127);
    }
    // It is up once its log says it listens.
    for (int i = 0; i < 200; ++i) {
        // 200 polls 50 ms apart give the 10 s limit.
        const std::string log = Log();
        if (log.size() > log_mark_ && log.find("listening", log_mark_) != std::string::npos) return true;
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            // min() keeps substr in range if the log has become shorter than the mark.
            error = "the server ended at its start: " + log.substr(std::min(log.size(), log_mark_));
            return false;
        }
        usleep(50000);
    }
    error = "the server did not start listening";
    return false;
}

void TServerProcess::Stop() {
    if (pid_ <= 0) return;
    // 100 checks 50 ms apart give the server 5 s to end before SIGKILL.
    kill(pid_, SIGTERM);
    int status = 0;
    for (int i = 0; i < 100; ++i) {
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            return;
        }
        usleep(50000);
    }
    Kill();
}

void TServerProcess::Kill() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    int status = 0;
    // This blocking wait reaps the child, so its pid is not left as a zombie.
    waitpid(pid_, &status, 0);
    pid_ = -1;
}

bool TServerProcess::Alive() const {
    if (pid_ <= 0) return false;
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == 0) return true;
    // Reaped here: the number is free for the system to hand to another
    // process, which a later Stop() or Kill() must not signal.
    pid_ = -1;
    return false;
}

double TServerProcess::CpuSeconds() const {
    // With pid_ at -1 the file does not exist, the string stays empty, and the result is 0.
    std::ifstream f("/proc/" + std::to_string(pid_) + "/stat");
    const std::string s((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    // The process name sits in parentheses and may itself contain ')' or spaces, so the last ')'
    // is searched for. Adding 2 skips ") " to reach field 3.
    const size_t close_paren = s.rfind(')');
    if (close_paren == std::string::npos || close_paren + 2 > s.size()) return 0;
    // After the name: state (field 3) ... utime (14), stime (15).
    std::istringstream in(s.substr(close_paren + 2));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    // utime and stime are counted in clock ticks, for example 250 + 50 ticks at 100 ticks per
    // second give 3.0 s.
    for (int i = 3; i <= 15 && in >> field; ++i) {
        if (i == 14) utime = std::stoull(field);
        if (i == 15) stime = std::stoull(field);
    }
    return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

long TServerProcess::RssKb() const {
    std::ifstream f("/proc/" + std::to_string(pid_) + "/status");
    std::string line;
    while (std::getline(f, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
    return 0;
}

} // namespace kel
