// The web pages over a real socket: the hall page lists every room with its
// "kelroomid:" link and head-count and escapes what users wrote, the
// location look-up answers from the stored ranges, and the payment page
// credits coins only with the right password; an overlong request body is
// refused; slow, endless and crowding connections are bounded.
#include <httplib.h>

#include <chrono>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "ServiceFixture.h"
#include "foundation/Md5.h"
#include "http/HttpService.h"

namespace kel::server::test {
namespace {

class HttpTest : public ServiceFixture {
protected:
    void SetUp() override {
        ServiceFixture::SetUp();
        http = std::make_unique<HttpService>(*db, community, cfg, log);
        ASSERT_TRUE(http->Start("127.0.0.1", 0));
        client = std::make_unique<httplib::Client>("127.0.0.1", http->Port());
    }
    void TearDown() override { http->Stop(); }

    std::unique_ptr<HttpService> http;
    std::unique_ptr<httplib::Client> client;
};

TEST_F(HttpTest, HallPageListsRoomsWithLinksAndCounts) {
    community.SetRoomCount(2002, 7);
    RoomRow tea = *db->FindRoom(2002);
    tea.Info.RoomName = "<script>x</script>";
    db->SaveRoom(tea);

    auto res = client->Get("/hall.htm?UserID=10001&password=" + Md5Hex("pass10001") + "&IsHide=0");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    const std::string& page = res->body;
    for (int id : {1001, 1002, 2001, 3001, 3002})
        EXPECT_NE(page.find("href=\"kelroomid:" + std::to_string(id) + ",0\""), std::string::npos) << id;
    EXPECT_EQ(page.find("kelroomid:3003"), std::string::npos) << "a closed room has no link";
    EXPECT_NE(page.find("&lt;script&gt;x&lt;/script&gt;</a></td><td>7</td>"), std::string::npos);
    EXPECT_EQ(page.find("<script>"), std::string::npos);
    EXPECT_NE(page.find("小明"), std::string::npos) << "the logged-in user is greeted";

    auto wrong = client->Get("/hall.htm?UserID=10001&password=" + Md5Hex("nope"));
    ASSERT_TRUE(wrong);
    EXPECT_EQ(wrong->body.find("小明"), std::string::npos);
}

TEST_F(HttpTest, LocationLookUpAndRoomPage) {
    struct Case {
        const char* ip;
        int status;
        const char* body;
    };
    const Case cases[] = {
        {"127.0.0.1", 200, "本机地址"},   {"192.168.1.20", 200, "局域网"}, {"10.9.8.7", 200, "局域网"},
        {"8.8.8.8", 200, "未知地区"},     {"300.1.1.1", 400, ""},          {"", 400, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ip);
        auto res = client->Get(std::string("/getip?ip=") + c.ip);
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, c.status);
        EXPECT_EQ(res->body, c.body);
    }
    auto room = client->Get("/kelvo_web_/index.htm?RoomID=2001&vpport=20022");
    ASSERT_TRUE(room);
    EXPECT_NE(room->body.find("音乐之声"), std::string::npos);
    EXPECT_NE(room->body.find("kelroomid:2001,0"), std::string::npos);
    auto missing = client->Get("/kelvo_web_/index.htm?RoomID=999");
    ASSERT_TRUE(missing);
    EXPECT_NE(missing->body.find("房间不存在"), std::string::npos);
}

TEST_F(HttpTest, PaymentNeedsThePasswordAndIsStored) {
    httplib::Params wrong{{"UserID", "10001"}, {"password", "guess"}, {"amount", "50"}};
    auto res = client->Post("/pay", wrong);
    ASSERT_TRUE(res);
    EXPECT_NE(res->body.find("号码或密码错误"), std::string::npos);
    EXPECT_EQ(db->FindUser(10001)->Coins, 100);

    for (const char* bad : {"0", "-5", "100001", "abc"}) {
        httplib::Params p{{"UserID", "10001"}, {"password", "pass10001"}, {"amount", bad}};
        auto r = client->Post("/pay", p);
        ASSERT_TRUE(r);
        EXPECT_NE(r->body.find("金额无效"), std::string::npos) << bad;
    }
    httplib::Params right{{"UserID", "10001"}, {"password", "pass10001"}, {"amount", "50"}};
    auto ok = client->Post("/pay", right);
    ASSERT_TRUE(ok);
    EXPECT_NE(ok->body.find("当前余额：150"), std::string::npos);
    EXPECT_EQ(db->FindUser(10001)->Coins, 150);
}

TEST_F(HttpTest, OverlongRequestBodyIsRefusedAndTheServerGoesOn) {
    // Bodies padded far beyond any form, of any type: refused before they
    // are read into memory.
    const std::string pad(HttpService::kMaxRequestBody + 1, 'a');
    for (const char* type : {"application/x-www-form-urlencoded", "application/octet-stream", "text/plain"}) {
        auto big = client->Post("/pay", "UserID=10001&password=pass10001&amount=50&pad=" + pad, type);
        ASSERT_TRUE(big) << type;
        EXPECT_EQ(big->status, 413) << type;
    }
    EXPECT_EQ(db->FindUser(10001)->Coins, 100);

    httplib::Params right{{"UserID", "10001"}, {"password", "pass10001"}, {"amount", "50"}};
    auto ok = client->Post("/pay", right);
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->status, 200);
    EXPECT_EQ(db->FindUser(10001)->Coins, 150);
}

// A raw connection to the web port from a chosen loopback address, which
// has sent the start of a request and stops there.
class RawConnection {
public:
    RawConnection(const char* from, uint16_t port) {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        inet_pton(AF_INET, from, &a.sin_addr);
        ok_ = ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
        a.sin_port = htons(port);
        inet_pton(AF_INET, "127.0.0.1", &a.sin_addr);
        ok_ = ok_ && ::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
        timeval t{3, 0};
        setsockopt(fd_, SOL_SOCKET, SO_SNDTIMEO, &t, sizeof t);
        setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &t, sizeof t);
        ok_ = ok_ && Send("GET / HTTP/1.1\r\nHost: x\r\n");
    }
    ~RawConnection() { ::close(fd_); }
    bool ok() const { return ok_; }
    int fd() const { return fd_; }
    bool Send(const std::string& text) {
        return ::send(fd_, text.data(), text.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(text.size());
    }
    // What the server sent until it closed (or three seconds passed).
    std::string Answer() {
        std::string out;
        char buf[512];
        ssize_t n;
        while ((n = ::recv(fd_, buf, sizeof buf, 0)) > 0) out.append(buf, static_cast<size_t>(n));
        return out;
    }

private:
    int fd_ = -1;
    bool ok_ = false;
};

class HttpLimitsTest : public ServiceFixture {
protected:
    void Start(const HttpLimits& limits) {
        http = std::make_unique<HttpService>(*db, community, cfg, log);
        http->SetLimits(limits);
        ASSERT_TRUE(http->Start("127.0.0.1", 0));
    }
    void TearDown() override {
        if (http) http->Stop();
    }
    std::unique_ptr<HttpService> http;
};

TEST_F(HttpLimitsTest, OneAddressCannotHoldEveryWorkerAndStopEndsHeldConnections) {
    HttpLimits limits;
    limits.Workers = 4;
    limits.PerAddress = 2;
    Start(limits);

    // Six stalled requests from one address: two are being waited for, the
    // other four are turned away at once.
    std::vector<std::unique_ptr<RawConnection>> stalled;
    for (int i = 0; i < 6; ++i) {
        stalled.push_back(std::make_unique<RawConnection>("127.0.0.2", http->Port()));
        ASSERT_TRUE(stalled.back()->ok());
    }
    int busy = 0;
    std::vector<pollfd> waiting;
    for (auto& c : stalled) waiting.push_back({c->fd(), POLLIN, 0});
    for (int tries = 0; tries < 150 && busy < 4; ++tries) {
        busy = 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ASSERT_GE(::poll(waiting.data(), waiting.size(), 0), 0);
        for (auto& p : waiting) busy += (p.revents & POLLIN) != 0;
    }
    ASSERT_EQ(busy, 4);
    for (size_t i = 0; i < stalled.size(); ++i) {
        if (waiting[i].revents & POLLIN) {
            EXPECT_EQ(stalled[i]->Answer().rfind("HTTP/1.1 503", 0), 0u);
        }
    }

    // Everybody else is still served while two connections wait.
    httplib::Client client("127.0.0.1", http->Port());
    client.set_read_timeout(3);
    auto res = client.Get("/getip?ip=127.0.0.1");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);

    // Stopping does not wait for the held connections to time out.
    http->Stop();
    http.reset();
    for (size_t i = 0; i < stalled.size(); ++i) {
        if (!(waiting[i].revents & POLLIN)) {
            EXPECT_EQ(stalled[i]->Answer().find("200 OK"), std::string::npos);
        }
    }
}

TEST_F(HttpLimitsTest, TricklingAndEndlessRequestsAreCutOff) {
    HttpLimits limits;
    limits.Deadline = std::chrono::milliseconds(300);
    limits.MaxRequestBytes = 16 * 1024;
    Start(limits);

    // A header line every 50 ms never lets one read time out; the deadline
    // for the whole request ends the connection.
    RawConnection trickle("127.0.0.1", http->Port());
    ASSERT_TRUE(trickle.ok());
    bool cut = false;
    for (int i = 0; i < 60 && !cut; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        pollfd p{trickle.fd(), POLLIN, 0};
        cut = ::poll(&p, 1, 0) > 0 || !trickle.Send("X-Slow: y\r\n");
    }
    EXPECT_TRUE(cut) << "still open after 3 s";

    // Header lines as fast as they go: reading stops at the byte bound and
    // the connection is closed long before 64 MB have been taken in.
    RawConnection endless("127.0.0.1", http->Port());
    ASSERT_TRUE(endless.ok());
    std::string lines;
    for (int i = 0; i < 256; ++i) lines += "X-Endless: " + std::string(100, 'b') + "\r\n";
    size_t sent = 0;
    while (sent < (64u << 20) && endless.Send(lines)) sent += lines.size();
    EXPECT_LT(sent, 64u << 20);

    // An ordinary request within the bounds is answered.
    httplib::Client client("127.0.0.1", http->Port());
    auto res = client.Post("/getip", "ip=10.1.2.3", "application/x-www-form-urlencoded");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->body, "局域网");
}

} // namespace
} // namespace kel::server::test
