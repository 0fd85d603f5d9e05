/*
 * Gives room tests a TChatRoom on a ManualLoop, with a FakeEndpoint and a RecordingView.
 * RoomTest::SetUp creates the global cipher and the endpoint, then hands the endpoint to the room;
 * it keeps shared handles to the endpoint's sent list and pending counter so tests can still read
 * them. A test calls Enter first, then feeds server messages with Deliver and moves time with
 * Pump. Outgoing datagrams arrive deciphered in sent, so SentCodes can read their codes.
 * RecordingView implements the room, mic, gift and admin views, turning each call into a field a
 * test can inspect. TearDown destroys the room before advancing the loop.
 */
#pragma once
// A room on virtual time: an in-memory endpoint that keeps what the room
// sends (deciphered) and lets a test deliver what the room server would
// send, and a view that records what the window would show.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/ManualLoop.h"
#include "protocol/Encrypt.h"
#include "protocol/Envelope.h"
#include "protocol/LayoutSupport.h"
#include "features/admin/AdminControl.h"
#include "features/gifts/GiftControl.h"
#include "features/mic/MicControl.h"
#include "room/ChatRoom.h"

namespace kel::test {

inline constexpr uint32_t kServerIp = 0x0100007F; // 127.0.0.1
// The second of the three room ports set in SetUp, and the source port Deliver uses by default.
inline constexpr uint16_t kRoomPort2 = 20022;

class FakeEndpoint : public IRoomEndpoint {
public:
    struct Sent {
        uint32_t Ip;
        uint16_t Port;
        std::vector<uint8_t> Plain;
    };
    // closed counts every deactivation, including a repeated SetActive(false).
    void SetActive(bool on) override { active = on; if (!on) ++closed; }
    bool Active() const override { return active; }
    // Copies the enciphered datagram and deciphers it with the global cipher, so Plain holds the
    // message as the room built it.
    void SendReliable(uint32_t ip, uint16_t port, const uint8_t* data, int32_t len) override {
        std::vector<uint8_t> buf(data, data + len);
        GlobalEncrypt->Decrypt(buf);
        sent->push_back({ip, port, std::move(buf)});
    }
    // Reports whatever the test has stored through the shared pending counter.
    int32_t PendingCount() const override { return *pending; }

    bool active = false;
    int closed = 0;
    // Shared so the fixture can keep reading them after the room takes ownership of the endpoint.
    std::shared_ptr<std::vector<Sent>> sent = std::make_shared<std::vector<Sent>>();
    std::shared_ptr<int32_t> pending = std::make_shared<int32_t>(0);
};

// Kind and Prefix are set only by the system lines. Recharge lines use Kind 4.
struct Line {
    Line(std::string what, std::string text, int kind = 0, std::string prefix = {})
        : What(std::move(what)), Text(std::move(text)), Kind(kind), Prefix(std::move(prefix)) {}
    std::string What; // "private", "public", "system", "entry", "leave", ...
    std::string Text;
    int Kind = 0;
    std::string Prefix;
};

class RecordingView : public IRoomView, public IMicView, public IGiftView, public IAdminView {
public:
    void PrivateHtml(const std::string& html) override { lines.push_back({"private", html}); }
    void PublicHtml(const std::string& html) override { lines.push_back({"public", html}); }
    void PrivateSystemLine(int kind, const std::string& prefix, const std::string& text) override {
        lines.push_back({"system", text, kind, prefix});
    }
    void EntryLine(const TUserInfoUserMng& u) override { lines.push_back({"entry", u.NickName}); }
    void LeaveLine(int32_t id, const std::string& nick) override { lines.push_back({"leave", nick}); }
    void GiftEventLine(const TGiftEvent& e) override { lines.push_back({"gift", e.GiftName}); }
    void RoomDescription(const std::string& text) override { description = text; }
    // IGiftView
    void BalancesChanged(int64_t c, int64_t s) override {
        coins = c;
        score = s;
    }
    void ShowCoins(int64_t c) override { shown_coins.push_back(c); }
    void ShowScore(int64_t s) override { shown_score.push_back(s); }
    void AddGiftTarget(int32_t id, const std::string& nick) override { gift_targets.push_back({id, nick}); }
    void RemoveGiftTarget(int32_t id) override { gift_targets_removed.push_back(id); }
    void RechargeLine(const std::string& text, const std::string& link) override {
        // Text and link are joined with '|' into one line.
        lines.push_back({"recharge", text + "|" + link, 4});
    }
    void GiftLine(const GiftLineValues& l) override { gift_lines.push_back(l); }
    void BroadcastText(const std::string& text, int32_t room) override { broadcasts.push_back({text, room}); }
    void MessageBox(const std::string& text) override { boxes.push_back(text); }
    void ShowGiftDetail(bool sent) override { details.push_back(sent); }
    void ShowExchange(int64_t s) override { exchanges.push_back(s); }
    void ShowProfile(const TUserProfile& p) override { profiles.push_back(p); }
    // IAdminView
    bool ConfirmBox(const std::string& text, const std::string& caption) override {
        // Records caption and text as "caption|text". The test decides the user's answer through
        // confirm_answer.
        confirms.push_back(caption + "|" + text);
        return confirm_answer;
    }
    void StayEnded(const std::string& text) override { stay_ended.push_back(text); }
    void ShowUserMng(bool black_pages) override { user_mng_shown.push_back(black_pages); }
    void UserMngChanged() override { ++user_mng_changes; }
    void UserMngRefused(const std::string& text) override { user_mng_refusals.push_back(text); }
    void PublicSystemLine(int kind, const std::string& prefix, const std::string& text) override {
        lines.push_back({"publicsys", text, kind, prefix});
    }
    // views keeps only slot and user, while starts keeps the whole start record.
    void StartPublicMicView(const TPublicMicView& v) override {
        views.push_back({v.Slot, v.User.UserID});
        starts.push_back(v);
    }
    void StopPublicMicView(int slot) override { stops.push_back(slot); }
    // times holds the latest remaining time per slot, and time_updates counts every call.
    void PublicMicTime(int slot, int32_t remaining) override {
        times[slot] = remaining;
        ++time_updates;
    }
    // Records the id, then hands it to OnClosePrivate if a test has set one.
    void ClosePrivateMicView(int32_t id) override {
        closed_private.push_back(id);
        if (OnClosePrivate) OnClosePrivate(id);
    }
    void PrivateMicChanged(int32_t id, const std::string& nick, uint8_t state) override {
        if (OnPrivateChanged) OnPrivateChanged(id, nick, state);
    }
    // Where a private mic feature joins the mic's view.
    std::function<void(int32_t)> OnClosePrivate;
    std::function<void(int32_t, const std::string&, uint8_t)> OnPrivateChanged;
    void UserLeft(int32_t id, bool full) override { left.push_back({id, full}); }
    void OwnRecordChanged(const TUserInfoUserMng& u) override { own_changes.push_back(u); }
    void EntryRefused(const std::string& t) override { refused = t; }
    void KeepAliveLost() override { ++alive_lost; }

    // Returns the lines of one kind, keeping the order in which they were shown.
    std::vector<Line> Of(const std::string& what) const {
        std::vector<Line> out;
        for (const auto& l : lines)
            if (l.What == what) out.push_back(l);
        return out;
    }

    std::vector<Line> lines;
    std::string description, refused;
    // -1 means BalancesChanged was never called.
    int64_t coins = -1, score = -1;
    std::vector<int64_t> shown_coins, shown_score;
    std::vector<std::pair<int32_t, std::string>> gift_targets;
    std::vector<int32_t> gift_targets_removed;
    std::vector<GiftLineValues> gift_lines;
    std::vector<std::pair<std::string, int32_t>> broadcasts;
    std::vector<std::string> boxes;
    std::vector<bool> details;
    std::vector<int64_t> exchanges;
    std::vector<TUserProfile> profiles;
    std::vector<std::string> confirms;
    bool confirm_answer = true;
    std::vector<std::string> stay_ended;
    std::vector<bool> user_mng_shown;
    int user_mng_changes = 0;
    std::vector<std::string> user_mng_refusals;
    std::vector<std::pair<int, int32_t>> views;
    std::vector<TPublicMicView> starts;
    std::vector<int> stops;
    std::map<int, int32_t> times;
    size_t time_updates = 0;
    std::vector<int32_t> closed_private;
    std::vector<std::pair<int32_t, bool>> left;
    std::vector<TUserInfoUserMng> own_changes;
    int alive_lost = 0;
};

// Builds a directory record with UserType 2, MicTimeLimit -1 and sort rank 5 unless given.
inline TUserInfoUserMng User(int32_t id, std::string nick, uint8_t rank = 5) {
    TUserInfoUserMng u;
    u.UserID = id;
    u.NickName = std::move(nick);
    u.SortRank = rank;
    u.UserType = 2;
    u.MicTimeLimit = -1;
    return u;
}

// A room session with the mic and gift features joined, as the room window
// puts them together. The features are held in a base that is built before
// the session and goes after it, since the session tells its features when
// it closes.
struct FeatureParts {
    std::unique_ptr<TMicControl> MicPart;
    std::unique_ptr<TGiftControl> GiftPart;
    std::unique_ptr<TAdminControl> AdminPart;
};
// FeatureParts is the first base, so it is built before TChatRoom and destroyed after it. The
// features are therefore still alive while the session closes.
class TestRoom : private FeatureParts, public TChatRoom {
public:
    TestRoom(ILoop& loop, TRoomContext ctx, RecordingView& view, std::unique_ptr<IRoomEndpoint> endpoint)
        : TChatRoom(loop, std::move(ctx), view, std::move(endpoint)) {
        MicPart = std::make_unique<TMicControl>(*this, view);
        AddFeature(*MicPart);
        GiftPart = std::make_unique<TGiftControl>(*this, view);
        AddFeature(*GiftPart);
        // The session's pacing steps are routed to the gift feature.
        OnGiftPacingStep = [this] { GiftPart->PaceStep(); };
        AdminPart = std::make_unique<TAdminControl>(*this, view);
        AddFeature(*AdminPart);
    }
    TMicControl& Mic() { return *MicPart; }
    TGiftControl& Gifts() { return *GiftPart; }
    TAdminControl& Admin() { return *AdminPart; }
};

class RoomTest : public ::testing::Test {
protected:
    static constexpr int32_t kMe = 100001;
    static constexpr int32_t kRoom = 1001;
    static constexpr int32_t kTicket = 777;

    void SetUp() override {
        CreateGlobalEncrypt();
        auto ep = std::make_unique<FakeEndpoint>();
        endpoint = ep.get();
        // Takes the shared handles before ep is moved into the room.
        sent = ep->sent;
        pending = ep->pending;
        TRoomContext ctx;
        ctx.Cipher = GlobalEncrypt;
        ctx.RoomPorts = {20011, kRoomPort2, 20033};
        ctx.AppPath = "/nonexistent/";
        // Lets a derived fixture adjust the context before the room is built.
        ConfigureContext(ctx);
        room = std::make_unique<TestRoom>(loop, ctx, view, std::move(ep));
    }
    // The room goes first. The 2000 ms advance then lets a lingering endpoint close on the same
    // loop.
    void TearDown() override {
        room.reset();
        loop.AdvanceBy(2000); // let a lingering endpoint close
    }
    virtual void ConfigureContext(TRoomContext&) {}

    // Builds the entry data for kMe in kRoom with kTicket. The server group defaults to 2.
    TRoomInit Init(int16_t group = 2) {
        TRoomInit i;
        i.UserID = kMe;
        i.NickName = "我自己";
        i.UserType = 2;
        i.RightLevel = 0;
        i.Room.RoomID = kRoom;
        i.Room.RoomName = "测试房间";
        i.Room.ServerGroup = group;
        i.ServerIp = kServerIp;
        i.RoomTicket = kTicket;
        return i;
    }
    void Enter(TRoomInit i) { ASSERT_TRUE(room->InitRoom(i)); }
    void Enter() { Enter(Init()); }

    // Delivers a plaintext as the room server would, through the receive path.
    void Deliver(const std::vector<uint8_t>& plain, uint32_t ip = kServerIp, uint16_t port = kRoomPort2) {
        // Seals the plaintext with the global cipher and passes it through the endpoint's receive
        // path, just as a datagram from ip and port would arrive.
        auto sealed = SealMessage(*GlobalEncrypt, plain.data(), plain.size());
        endpoint->OnRecv(ip, port, sealed.data(), static_cast<int32_t>(sealed.size()));
    }
    template <class T>
    void DeliverMsg(const T& m) { Deliver(Encode(m)); }
    // One pump tick.
    void Pump() { loop.AdvanceBy(TChatRoom::kPumpIntervalMs); }

    // Reads the message code of each sent plaintext in the order it was sent.
    std::vector<int32_t> SentCodes() const {
        std::vector<int32_t> c;
        for (const auto& s : *sent) c.push_back(MessageCode(s.Plain.data(), s.Plain.size()));
        return c;
    }

    ManualLoop loop;
    RecordingView view;
    FakeEndpoint* endpoint = nullptr;
    std::shared_ptr<std::vector<FakeEndpoint::Sent>> sent;
    std::shared_ptr<int32_t> pending;
    std::unique_ptr<TestRoom> room;
};

} // namespace kel::test
