#pragma once
// TChatRoom: the session of one stay in one room, without the window: the
// room state handed over by the hall, the send path through the window's
// own endpoint, the inbound queue fed by the endpoint's receive thread, the
// 30 ms pump, the dispatcher, keep-alive, the enter and leave exchanges,
// the user directory with its four lists and the user messages. Features
// (chat, mics, ...) join it through IRoomSession and own their codes.
//
// A room at rest does not wake the program: the pump runs only while the
// inbound queue holds messages and a few passes after (the receive thread
// wakes it), the request time-outs only while a request waits for its
// answer, the gift pacing only while the gift feature has something to
// show; the keep-alive alone ticks all the time, once every 30 seconds.
//
// Threads: QueueInbound runs on the endpoint's receive thread and only
// checks, copies, queues and posts the wake-up; everything else runs on the
// loop's thread.
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "room/EventOverTime.h"
#include "platform/Loop.h"
#include "platform/Timer.h"
#include "protocol/GiftEvent.h"
#include "protocol/InboundQueue.h"
#include "protocol/RoomHeader.h"
#include "protocol/RoomInfo.h"
#include "protocol/RoomUserMessages.h"
#include "protocol/UserRecord.h"
#include "room/IpLocator.h"
#include "room/RoomContext.h"
#include "room/RoomDispatcher.h"
#include "room/RoomSession.h"
#include "room/RoomEndpoint.h"
#include "room/RoomUserLists.h"
#include "room/SubMenuItems.h"
#include "room/UserManage.h"

namespace kel {


// The ten values the hall hands over, in InitRoom's order.
struct TRoomInit {
    int32_t UserID = 0;
    std::string NickName;
    int32_t UserType = 0;
    int32_t ManagerLevel = 0;
    int32_t RightLevel = 0;
    int32_t MicRight = 0;
    TRoomInfo Room;
    uint32_t ServerIp = 0;   // network byte order
    int32_t RoomTicket = 0;
    int32_t Reserved = 0;    // handed over, not used by the room
};

// The screens and parts of the window the logic writes to. Every method
// has an empty default so that a window (or a test) takes what it shows.
class IRoomView {
public:
    virtual ~IRoomView() = default;
    // Our own markup, ready for the private or the public screen.
    virtual void PrivateHtml(const std::string& html) {}
    virtual void PublicHtml(const std::string& html) {}
    // A system line: `text` is plain text and is escaped by the screen.
    virtual void PrivateSystemLine(int kind, const std::string& prefix, const std::string& text) {}
    virtual void PublicSystemLine(int kind, const std::string& prefix, const std::string& text) {}
    // The plain entry and leave lines of the public screen.
    virtual void EntryLine(const TUserInfoUserMng& user) {}
    virtual void LeaveLine(int32_t user_id, const std::string& nick) {}
    virtual void GiftEventLine(const TGiftEvent& event) {}
    virtual void LuxuryGiftsChanged() {}
    virtual void RoomDescription(const std::string& plain) {}
    virtual void ShowProfile(const TUserProfile& profile) {}
    // A user left: the window's other parts forget him (chat targets, A/V
    // windows, private mics, gift receivers). `full` for 8016.
    virtual void UserLeft(int32_t user_id, bool full) {}
    // The server sent a new record of the logged-in user.
    virtual void OwnRecordChanged(const TUserInfoUserMng& user) {}
    // The entry cannot go on (text for a message box); the window closes.
    virtual void EntryRefused(const std::string& text) {}
    // No keep-alive answer for 300 s: show the message box and close. The
    // window must close after the running handler has returned.
    virtual void KeepAliveLost() {}
};

class TChatRoom : public IRoomSession {
public:
    using Block = InboundQueue::Block;
    using Handler = IRoomSession::Handler;

    static constexpr uint32_t kPumpIntervalMs = 30;
    // Sent 1001 pump periods after entering, and every 1001 periods after.
    static constexpr uint32_t kKeepAliveMs = 1001 * kPumpIntervalMs;
    static constexpr uint32_t kAliveLossMs = 300000;
    static constexpr uint32_t kPumpBudgetMs = 20;
    // Passes the pump goes on ticking with nothing to do before it sleeps:
    // the messages of one exchange (an answer and its broadcast) are taken
    // on the pump's rhythm, not one wake-up apart.
    static constexpr int kPumpLingerPasses = 10;
    static constexpr uint32_t kLeaveLingerMs = 1000;

    TChatRoom(ILoop& loop, TRoomContext ctx, IRoomView& view, std::unique_ptr<IRoomEndpoint> endpoint);
    // Sends the leave request (once entered) and lets the endpoint linger
    // until it is acknowledged; undelivered inbound messages are dropped.
    ~TChatRoom() override;
    TChatRoom(const TChatRoom&) = delete;
    TChatRoom& operator=(const TChatRoom&) = delete;

    // Stores the hall's values, opens the endpoint, starts the pump and
    // sends the enter request. False (and EntryRefused) when the room record
    // names no valid server group or the endpoint cannot be opened.
    bool InitRoom(const TRoomInit& init);

    // A feature joins the stay: it hears Entered, UserLeft and Closing, in
    // the order the features joined. It must outlive the room.
    void AddFeature(IRoomFeature& feature) { features_.push_back(&feature); }

    // ---- send path
    void SendRoomMessage(const std::vector<uint8_t>& plain) override;
    // The 26-byte request header with the current connection values.
    RoomRequestHeader Header() const override;
    void SendProfileQuery(int32_t user_id);
    void SendAddressQuery(int32_t user_id);

    // ---- receive path
    // Receive thread: drops what does not come from the room server or
    // does not open as a room message, queues the rest.
    void QueueInbound(uint32_t ip_net, uint16_t port, const uint8_t* data, int32_t len);
    // One pump tick (the timer's handler; public for tests): works the
    // queue off while the tick's budget lasts and stays armed only while
    // messages are left.
    void PumpInbound();
    // A pump pass is dispatching; OnPassDone runs at the end of each pass,
    // so that the window can show the outcome of a burst once.
    bool InPass() const { return in_pass_; }
    std::function<void()> OnPassDone;
    // Hands one message to the owner of its code; false when the code has
    // no owner yet (logged once, dropped).
    bool DispatchMessage(const Block& msg) { return dispatcher_.Dispatch(msg); }

    // ---- dispatcher
    void Own(int32_t code, std::string_view feature, Handler handler) override {
        dispatcher_.Own(code, feature, std::move(handler));
    }
    const TRoomDispatcher& Dispatcher() const { return dispatcher_; }
    static bool IsRoomCode(int32_t code) { return TRoomDispatcher::IsRoomCode(code); }
    // Runs once per gift pacing period (the room's GiftPacingMs, in whole
    // pump periods) from entering, while the pacing is not paused.
    std::function<void()> OnGiftPacingStep;
    void SetGiftPacing(bool running) override;
    bool GiftPacingRunning() const { return pacing_.Enabled(); }

    // ---- users
    TUserManage& Directory() override { return directory_; }
    const TUserManage& Directory() const override { return directory_; }
    TRoomUserLists& Lists() override { return lists_; }
    bool ModifyUserInfo(const TUserInfoUserMng& user) override;
    void RemoveUser(int32_t user_id) override;
    void SetSearchText(const std::string& text) { lists_.SetSearchText(text); }
    // The pop-up menu for a user other than oneself who is in the room.
    bool MenuFor(int32_t user_id, TSubMenuState& state) const;
    // Routing of a chosen item; the actions of other features go through
    // the features (mic, gifts, administration) or OnMenuAction (chat
    // target).
    void OnPopEnvent(int32_t user_id, SubMenuEnum item);
    std::function<void(int32_t user_id, SubMenuEnum item)> OnMenuAction;
    std::set<int32_t>& BlockedChat() { return blocked_chat_; }
    bool IsChatBlocked(int32_t user_id) const override { return blocked_chat_.contains(user_id); }
    // Users known to hold a mic (FOnMicUsers).
    const std::set<int32_t>& OnMic() const override { return on_mic_; }
    std::set<int32_t>& OnMicUsers() override { return on_mic_; }
    std::set<int32_t>& TempManagers() override { return temp_managers_; }

    // ---- state
    int32_t MyUserID() const override { return my_user_id_; }
    const std::string& MyNick() const override { return my_nick_; }
    int32_t UserType() const override { return user_type_; }
    int32_t ManagerLevel() const override { return manager_level_; }
    int32_t RightLevel() const override { return right_level_; }
    int32_t MicRight() const override { return mic_right_; }
    uint8_t MicState() const override { return mic_state_; }
    void SetMicState(uint8_t state) override { mic_state_ = state; }
    const TRoomInfo& RoomInfo() const override { return room_; }
    void SetRoomInfo(const TRoomInfo& room) override;
    int32_t RoomID() const { return room_id_; }
    uint32_t ServerAddr() const { return server_addr_; }
    uint16_t ServerPort() const { return server_port_; }
    int32_t EchoValue() const { return echo_value_; }
    int16_t EchoWord() const { return echo_word_; }
    Tick LastAliveAnswer() const { return last_alive_; }
    const std::vector<TGiftEvent>& LuxuryGifts() const { return luxury_; }
    TEventOverTime& Waits() override { return waits_; }
    InboundQueue& Inbound() { return inbound_; }
    TTimer& PumpTimer() { return pump_; }
    TTimer& KeepAliveTimer() { return keepalive_; }
    TTimer& TimeoutTimer() { return timeouts_; }
    bool Entered() const { return entered_; }
    bool Closing() const { return closing_; }
    const TRoomContext& Context() const override { return ctx_; }
    ILoop& Loop() override { return loop_; }
    void SystemLine(TScreen screen, int kind, const std::string& prefix, const std::string& text) override;
    // "(" number ")" nickname, cut to 20 characters.
    std::string RoomLabel() const;
    // "(" room number ")" room name.
    std::string Caption() const;
    // Clock for the pump's time budget; real time by default.
    std::function<Tick()> BudgetClock;

private:
    void Register(int32_t code, void (TChatRoom::*fn)(const Block&));
    // Loop thread: a wake-up the receive thread posted.
    void WakePump();
    void KeepAlive();
    void ArmTimeouts();
    void CheckTimeouts();
    void PacingStep();
    // The pacing period in whole pump periods (what the old per-tick check
    // gave), at least one.
    uint32_t PacingPeriod() const;
    void StopTimers();
    void SystemLine(int kind, const std::string& text);
    void ForgetUser(int32_t user_id, bool full);
    void ShowEntryNotice(const TUserInfoUserMng& user, bool announce);
    TUserInfoUserMng Cleaned(const TUserInfoUserMng& user) const;

    // Handlers of this window's own codes.
    void OnKeepAliveAnswer(const Block& m);
    void OnEnterRoomAnswer(const Block& m);
    void OnRoomRestart(const Block& m);
    void OnLuxuryGiftList(const Block& m);
    void OnUserEntered(const Block& m);
    void OnUserEnteredPlain(const Block& m);
    void OnUserList(const Block& m);
    void OnUserLeft(const Block& m);
    void OnUserLeftPlain(const Block& m);
    void OnProfileAnswer(const Block& m);
    void OnAddressAnswer(const Block& m);

    ILoop& loop_;
    TRoomContext ctx_;
    IRoomView& view_;
    std::unique_ptr<IRoomEndpoint> endpoint_;
    InboundQueue inbound_;
    TTimer pump_;
    TTimer keepalive_;
    TTimer timeouts_;
    TTimer pacing_;
    // Set by the receive thread when it posts a wake-up, cleared by the
    // wake-up: one post per burst, not one per message.
    std::atomic<bool> wake_posted_{false};
    bool pacing_wanted_ = false;
    bool in_pass_ = false;
    int idle_passes_ = 0;
    TEventOverTime waits_;
    TUserManage directory_;
    TRoomUserLists lists_;
    TRoomDispatcher dispatcher_;
    std::vector<IRoomFeature*> features_;
    std::set<int32_t> blocked_chat_, on_mic_, temp_managers_;
    std::vector<TGiftEvent> luxury_;
    // What the receive thread queues through: cut off when the room goes,
    // while the endpoint may still linger.
    struct TInboundSink {
        std::mutex Lock;
        TChatRoom* Room = nullptr;
    };
    std::shared_ptr<TInboundSink> sink_ = std::make_shared<TInboundSink>();
    // Answers of the location service find out whether the room still exists.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

    int32_t my_user_id_ = 0;
    std::string my_nick_;
    int32_t user_type_ = 0;
    int32_t manager_level_ = 0;
    int32_t right_level_ = 0;
    int32_t mic_right_ = 0;
    uint8_t mic_state_ = 0;
    TRoomInfo room_;
    int32_t room_id_ = 0;
    int32_t room_ticket_ = 0;
    int32_t echo_value_ = 0;
    int16_t echo_word_ = 0;
    // Read by the receive thread: written once in InitRoom before the
    // endpoint opens.
    uint32_t server_addr_ = 0;
    uint16_t server_port_ = 0;
    Tick last_alive_ = 0;
    Tick pacing_tick_ = 0;
    // Entering: the pump's first pass after a wake-up falls on this tick's
    // grid of pump periods.
    Tick pump_grid_ = 0;
    bool entered_ = false;
    bool closing_ = false;
};

} // namespace kel
