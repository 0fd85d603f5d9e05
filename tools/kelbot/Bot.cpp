/*
 * Runs a headless room client. Login opens a packet UDP endpoint and a hall session. EnterRoom
 * sets a wish to enter a room, and a timer asks the hall for entry at a paced interval. When the
 * entry answer arrives, OpenRoom builds a TBotRoom, which wires a room session to mic, gift and
 * chat features the way a window would, and turns their view callbacks into TBotHeard reports.
 * State changes and failures reach the caller through OnEvent, while Quit tears down the rooms
 * before the hall.
 */
#include "Bot.h"

#include "config/TypeCFG.h"
#include "features/chat/ChatArea.h"
#include "features/chat/ChatSession.h"
#include "features/gifts/GiftControl.h"
#include "features/media/AVSend.h"
#include "features/mic/MicControl.h"
#include "foundation/Md5.h"
#include "platform/DeviceRegistry.h"
#include "protocol/ChatMessages.h"
#include "protocol/LayoutSupport.h"
#include "protocol/MessageChannel.h"
#include "room/ChatRoom.h"
#include "room/PackUdpEndpoint.h"
#include "room/UserManage.h"
#include "transport/PackUdp.h"
#include "transport/Udp.h"

namespace kel {

namespace {

// The chat screens of a bot keep nothing: what it hears is reported from
// the messages themselves.
class TNoDocument : public IScreenDocument {
public:
    void AppendHtml(const std::string&) override {}
    void KeepLastChars(size_t) override {}
    void ClearText() override {}
    void ScrollToEnd() override {}
};

// Period of the entry timer, also added as a margin on top of the hall's entry pause before the
// next request is sent.
constexpr uint32_t kEntryRetryMs = 500;
// How long Entering waits for an answer; with last_entry_ at 1000, the timer at 11001 sees 10001 >
// 10000, drops back to InHall and asks again.
constexpr uint32_t kEntryAnswerMs = 10000;

} // namespace

// Gives each State a text for events; "?" is returned only for values outside the enum.
const char* StateName(TKelBot::State s) {
    switch (s) {
    case TKelBot::State::Idle: return "idle";
    case TKelBot::State::LoggingIn: return "logging in";
    case TKelBot::State::InHall: return "in the hall";
    case TKelBot::State::Entering: return "entering";
    case TKelBot::State::InRoom: return "in the room";
    case TKelBot::State::Closed: return "closed";
    case TKelBot::State::Failed: return "failed";
    }
    return "?";
}

// The stay in one room: the session and its features, put together as the
// room window does, and a view that turns what the window would show into
// the bot's reports. The features are built after the session and go
// after it, since the session tells them when it closes.
class TBotRoom : private IRoomView, private IMicView, private IGiftView, private IChatWindow {
public:
    // Capture and sender are built first so SetOwnSender gets a live pointer; if MakeAudioCapture
    // yields nothing there is no sender and audio stays off. The room session is built before mic,
    // gifts and chat session, since each takes a reference to it.
    TBotRoom(ILoop& loop, const TBotOptions& opt, int32_t media_ticket, std::function<void(const TBotHeard&)> heard,
             std::function<void(const std::string&)> closed)
        : heard_(std::move(heard)), closed_(std::move(closed)) {
        if (!opt.Voice.empty()) {
            capture_ = MakeAudioCapture(opt.Voice);
            if (capture_) sender_ = std::make_unique<TkelAVSend>(loop, *capture_, 0);
        }
        TRoomContext ctx;
        ctx.Cipher = GlobalEncrypt;
        ctx.Levels = opt.Levels;
        ctx.Gifts = opt.Gifts;
        ctx.RoomPorts = opt.RoomPorts;
        room_ = std::make_unique<TChatRoom>(loop, ctx, static_cast<IRoomView&>(*this),
                                            std::make_unique<TPackUdpEndpoint>(loop, opt.Reader));
        mic_ = std::make_unique<TMicControl>(*room_, static_cast<IMicView&>(*this));
        mic_->MediaTicket = media_ticket;
        if (sender_) {
            mic_->SetOwnSender(sender_.get());
            mic_->EnableAudio(true);
        }
        room_->AddFeature(*mic_);
        gifts_ = std::make_unique<TGiftControl>(*room_, static_cast<IGiftView&>(*this));
        room_->AddFeature(*gifts_);
        // The lambda is stored in the room, which is destroyed before gifts_, so it never runs on
        // a gone gift control.
        room_->OnGiftPacingStep = [this] { gifts_->PaceStep(); };
        chat_link_ = std::make_unique<TChatSession>(*room_, static_cast<IChatWindow&>(*this));
        lines_.Gifts = ctx.Gifts;
        // The no-op document is passed for both document arguments; lines_ shares the room's gift
        // list and is given the own user id in Init.
        chat_ = std::make_unique<TChatArea>(*chat_link_, doc_, doc_, lines_, nullptr);
        // The chat's codes go to the chat area as in the window, after the
        // bot has taken note of what they say.
        for (int32_t code : TChatArea::Codes())
            room_->Own(code, "chat", [this, screens = opt.ChatScreens](const IRoomSession::Block& m) {
                // Every chat code is reported, even when ChatScreens is off; the chat area sees
                // the message only when screens was set at construction.
                Hear(m);
                if (screens) chat_->HandleMessage(m.data(), m.size());
            });
    }
    ~TBotRoom() override {
        room_.reset(); // the leave request; the features hear Closing first
    }

    // Copies the entry answer into the session's init and starts it, then primes the chat area
    // with the nick the session settled on, not the one passed in. The chat area is primed even
    // when InitRoom fails, and the session's result is returned.
    bool Init(const RoomEntryAnswer& a, const std::string& nick, uint32_t server_ip) {
        TRoomInit init;
        init.UserID = a.UserID;
        init.NickName = nick;
        init.UserType = a.UserType;
        init.ManagerLevel = a.ManagerLevel;
        init.RightLevel = a.RightLevel;
        init.MicRight = a.MicRight;
        init.Room = a.Room;
        init.ServerIp = server_ip;
        init.RoomTicket = a.RoomTicket;
        init.Reserved = a.Extra;
        const bool entered = room_->InitRoom(init);
        lines_.MyUserID = a.UserID;
        ChatSelf self;
        self.UserID = a.UserID;
        self.NickName = room_->MyNick();
        self.User = {a.UserType, a.ManagerLevel};
        self.Rules = {a.Room.PublicChatBar, a.Room.PrivateChatBar, a.Room.RegisteredChatWaitS};
        self.RoomKind = a.Room.RoomKind;
        chat_->InitRoom(self);
        return entered;
    }

    TChatRoom& Session() { return *room_; }
    TMicControl& Mic() { return *mic_; }
    TGiftControl& Gifts() { return *gifts_; }
    TChatArea& Chat() { return *chat_; }
    TkelAVSend* Sender() { return sender_.get(); }
    // The balances the server last confirmed (-1: none yet).
    int64_t Coins = -1, Score = -1;

    // User 0 selects the chat area's first target entry and leaves the whisper box as it was. An
    // id missing from the directory is shown as its decimal text, e.g. 42 becomes "42".
    void Target(int32_t user_id, bool whisper) {
        if (user_id == 0) {
            chat_->SelectTargetIndex(0);
            return;
        }
        const TUserInfoUserMng* u = room_->Directory().FindUser(user_id);
        chat_->SelectTarget(user_id, u ? u->NickName : std::to_string(user_id));
        chat_->SetWhisperChecked(whisper);
    }

private:
    // Reports are dropped silently when no heard callback was given; the addressee defaults to 0.
    void Report(TBotHeard::Kind k, int32_t from, std::string nick, std::string text, int32_t to = 0) {
        if (!heard_) return;
        TBotHeard h;
        h.What = k;
        h.From = from;
        h.FromNick = std::move(nick);
        h.To = to;
        h.Text = std::move(text);
        heard_(h);
    }

    // Only these four codes produce reports, and a message that fails to decode is skipped. Dice
    // text is the two dice joined by a space, e.g. "3 5".
    void Hear(const IRoomSession::Block& m) {
        switch (MessageCode(m.data(), m.size())) {
        case ChatBroadcast::kCode:
            if (auto d = Decode<ChatBroadcast>(m)) Report(TBotHeard::Chat, d->FromUserID, d->FromNick, d->Text, d->ToUserID);
            break;
        case PrivateChatMessage::kCode:
            if (auto d = Decode<PrivateChatMessage>(m))
                Report(TBotHeard::Private, d->FromUserID, d->FromNick, d->Text, d->ToUserID);
            break;
        case DiceResult::kCode:
            if (auto d = Decode<DiceResult>(m))
                Report(TBotHeard::Dice, d->UserID, d->NickName, std::to_string(d->Die1) + " " + std::to_string(d->Die2));
            break;
        case ChatRefused::kCode:
            if (auto d = Decode<ChatRefused>(m)) Report(TBotHeard::System, 0, {}, "chat refused: " + std::to_string(d->Reason));
            break;
        default: break;
        }
    }

    // IRoomView
    void PrivateSystemLine(int, const std::string&, const std::string& text) override {
        // Private and public system lines both become System reports from user 0; the first two
        // arguments are unused.
        Report(TBotHeard::System, 0, {}, text);
    }
    void PublicSystemLine(int, const std::string&, const std::string& text) override {
        Report(TBotHeard::System, 0, {}, text);
    }
    void EntryLine(const TUserInfoUserMng& u) override { Report(TBotHeard::Entered, u.UserID, u.NickName, {}); }
    void LeaveLine(int32_t id, const std::string& nick) override { Report(TBotHeard::Left, id, nick, {}); }
    void GiftEventLine(const TGiftEvent& e) override { Report(TBotHeard::Gift, 0, {}, e.GiftName); }
    // closed_ is always set by OpenRoom to RoomClosedByServer, which defers destroying this room
    // since these calls come from inside it.
    void EntryRefused(const std::string& text) override { closed_(text); }
    void KeepAliveLost() override { closed_("您因为网络连接超时而退出房间"); }
    // IMicView
    void StartPublicMicView(const TPublicMicView& v) override {
        Report(TBotHeard::MicGranted, v.User.UserID, v.User.NickName, std::to_string(v.Slot));
    }
    void StopPublicMicView(int slot) override { Report(TBotHeard::MicEnded, 0, {}, std::to_string(slot)); }
    // IGiftView
    void BalancesChanged(int64_t coins, int64_t score) override {
        // Stored for TKelBot::Coins to read; Score is kept but not read here.
        Coins = coins;
        Score = score;
    }
    // Reports a fixed text; the line's values are not passed on.
    void GiftLine(const GiftLineValues& l) override { Report(TBotHeard::Gift, 0, {}, "gift line"); }
    void MessageBox(const std::string& text) override { Report(TBotHeard::System, 0, {}, text); }
    // IChatWindow
    bool HasFocus() const override { return false; }
    void FlashWindow() override {}
    void ShowMessageBox(const std::string& text) override { Report(TBotHeard::System, 0, {}, text); }

    std::function<void(const TBotHeard&)> heard_;
    std::function<void(const std::string&)> closed_;
    TNoDocument doc_;
    TLineBuilder lines_;
    // Members are destroyed in reverse order, so room_, declared last, goes before the features
    // that hear its Closing.
    std::unique_ptr<IAudioCapture> capture_;
    std::unique_ptr<TkelAVSend> sender_;
    std::unique_ptr<TMicControl> mic_;
    std::unique_ptr<TGiftControl> gifts_;
    std::unique_ptr<TChatSession> chat_link_;
    std::unique_ptr<TChatArea> chat_;
    std::unique_ptr<TChatRoom> room_;
};

// A password digest is made only for a nonzero user id. The timer runs OnEntryTimer and is enabled
// by LoginAccepted and EnterRoom.
TKelBot::TKelBot(ILoop& loop, TBotOptions options) : loop_(loop), opt_(std::move(options)), entry_timer_(loop, kEntryRetryMs) {
    own_.UserID = opt_.UserID;
    if (opt_.UserID != 0) own_.PasswordDigest = Md5Hex(opt_.Password);
    entry_timer_.OnTimer = [this](TTimer&) { OnEntryTimer(); };
}

TKelBot::~TKelBot() { Quit(); }

void TKelBot::Event(const std::string& text) {
    if (OnEvent) OnEvent(text);
}

// Records the error and stops entry retries; a room or hall already open is left as it is.
void TKelBot::Fail(const std::string& text) {
    error_ = text;
    state_ = State::Failed;
    entry_timer_.SetEnabled(false);
    Event("failed: " + text);
}

// A second call does nothing while a hall session exists. Outgoing hall messages go through
// SendMessage with the global cipher, and inbound packets are filtered into the hall's queue.
void TKelBot::Login() {
    if (hall_) return;
    THallSettings s;
    s.servers = {opt_.ServerIp};
    s.port_hall = opt_.HallPort;
    s.room_ports = opt_.RoomPorts;
    auto hall_socket = std::make_unique<TUDP>();
    hall_socket->Socket().SetSharedReader(opt_.Reader);
    hall_udp_ = std::make_unique<TPackUdp>(loop_, std::move(hall_socket));
    hall_ = std::make_unique<THallSession>(loop_, static_cast<IHallView&>(*this), own_, s,
                                           [this](uint32_t ip, uint16_t port, const std::vector<uint8_t>& plain) {
                                               SendMessage(*hall_udp_, *GlobalEncrypt, ip, port, plain.data(),
                                                           static_cast<int32_t>(plain.size()));
                                           });
    // The hall's queue pump sleeps until the receive path wakes it.
    RouteInbound(*hall_udp_, *GlobalEncrypt, hall_->Queue(), &THallSession::InboundFilter,
                 [hall = hall_.get()] { hall->QueueArrived(); });
    hall_udp_->SetPort(0);
    try {
        hall_udp_->SetActive(true);
    } catch (const std::exception& e) {
        return Fail(std::string("no endpoint: ") + e.what());
    }
    state_ = State::LoggingIn;
    last_entry_ = loop_.Now(); // the hall's entry pause runs from its start
    hall_->Start();
}

// The media ticket is kept for the next room's mic control; a room asked for before login is now
// retried by the timer.
void TKelBot::LoginAccepted(const LoginAnswer& a) {
    media_ticket_ = a.MediaTicket;
    state_ = State::InHall;
    Event("logged in as " + std::to_string(own_.UserID) + " " + own_.NickName);
    if (want_room_) entry_timer_.SetEnabled(true);
}

// Tries at once; without a hall, or within the pause, only the wish is stored and the timer
// retries.
void TKelBot::EnterRoom(int32_t room_id, std::string room_password) {
    want_room_ = room_id;
    room_password_ = std::move(room_password);
    entry_timer_.SetEnabled(true);
    OnEntryTimer();
}

// With pause P and last_entry_ set at login tick 0, the first request goes out at tick P+500 or
// later, and each later one at least P+500 after the previous. last_entry_ serves both that pacing
// and the answer timeout above.
void TKelBot::OnEntryTimer() {
    if (!hall_ || !want_room_) return;
    const Tick now = loop_.Now();
    if (state_ == State::Entering && TickElapsed(now, last_entry_) > kEntryAnswerMs) {
        Event("no answer to the room entry; asking again");
        state_ = State::InHall;
    }
    // The hall lets one entry through per pause; asked earlier it would
    // drop the request without a word.
    if (state_ != State::InHall || TickElapsed(now, last_entry_) < THallSession::kEntryPauseMs + kEntryRetryMs) return;
    last_entry_ = now;
    state_ = State::Entering;
    hall_->EnterRoom(want_room_);
}

// The hall asks for a password; the stored one is sent once, so a second ask ends in Fail.
void TKelBot::ShowRoomPassword() {
    if (!room_password_.empty() && hall_) {
        hall_->RoomPasswordEntered(room_password_);
        room_password_.clear(); // one try
        return;
    }
    Fail("房间密码错误");
}

// A level refusal ends the attempt with a fixed message.
void TKelBot::ShowUpgrade(int32_t) { Fail("等级不够"); }

// Fatal only while logging in or entering; in the hall or a room the message is just an event.
void TKelBot::ShowMessage(const std::string& text) {
    Event("message: " + text);
    if (state_ == State::Entering || state_ == State::LoggingIn) Fail(text);
}

// An earlier error is kept as the reason; the room goes, the hall object stays until Quit.
void TKelBot::CloseHall() {
    if (state_ != State::Failed) Fail(error_.empty() ? "hall closed" : error_);
    room_.reset();
}

// At most one room is open at a time.
std::vector<int32_t> TKelBot::OpenRooms() {
    if (room_) return {room_->Session().RoomID()};
    return {};
}

// A room whose init fails is parked in closing_room_ until Quit or the next server close replaces
// it. On success want_room_ is cleared so the timer makes no further entries.
void TKelBot::OpenRoom(const RoomEntryAnswer& answer, uint32_t room_server_ip) {
    room_ = std::make_unique<TBotRoom>(
        loop_, opt_, media_ticket_, [this](const TBotHeard& h) {
            if (OnHeard) OnHeard(h);
        },
        [this](const std::string& why) { RoomClosedByServer(why); });
    if (!room_->Init(answer, own_.NickName, room_server_ip)) {
        closing_room_ = std::move(room_);
        return Fail("room entry failed");
    }
    state_ = State::InRoom;
    want_room_ = 0;
    entry_timer_.SetEnabled(false);
    Event("entered room " + std::to_string(answer.Room.RoomID) + " as " + std::to_string(answer.UserID));
}

void TKelBot::RoomClosedByServer(const std::string& why) {
    Event("room closed: " + why);
    error_ = why;
    // With the hall still up the bot can enter again, but want_room_ is already 0, so nothing
    // re-enters on its own.
    state_ = hall_ ? State::InHall : State::Closed;
    // Called from one of the room's own handlers: the room goes on the
    // next turn of the loop.
    if (room_) {
        closing_room_ = std::move(room_);
        loop_.Post([this] { closing_room_.reset(); });
    }
}

// Destroys the room at once, unlike RoomClosedByServer, so it is for callers outside the room's
// handlers.
void TKelBot::LeaveRoom() {
    if (!room_) return;
    room_.reset();
    if (state_ == State::InRoom || state_ == State::Entering) state_ = State::InHall;
    Event("left the room");
}

// Rooms go before the hall. The hall shuts down before its socket stops, and the hall goes before
// the endpoint its send callback uses. A Failed state is kept so the error stays visible.
void TKelBot::Quit() {
    entry_timer_.SetEnabled(false);
    room_.reset();
    closing_room_.reset();
    if (hall_) {
        hall_->Shutdown();
        hall_udp_->SetActive(false); // no receive thread feeds the queue any more
        hall_.reset();
        hall_udp_.reset();
    }
    if (state_ != State::Failed) state_ = State::Closed;
}

bool TKelBot::Say(const std::string& text) { return SayTo(0, text); }

// The chat target is reset on each call, and user 0 goes through the first target entry; the
// result is the chat area's Send result.
bool TKelBot::SayTo(int32_t user_id, const std::string& text) {
    if (!room_) return false;
    room_->Target(user_id, false);
    return room_->Chat().Send(text, ChatFont{});
}

// Whispers need a real addressee, so 0 is refused.
bool TKelBot::Whisper(int32_t user_id, const std::string& text) {
    if (!room_ || user_id == 0) return false;
    room_->Target(user_id, true);
    return room_->Chat().Send(text, ChatFont{});
}

bool TKelBot::Dice() {
    if (!room_) return false;
    room_->Chat().Dice();
    return true;
}

// The state byte goes to ReqMic unchanged; LeaveMic sends 0 through the same call.
bool TKelBot::TakeMic(uint8_t state) {
    if (!room_) return false;
    room_->Mic().ReqMic(state);
    return true;
}

bool TKelBot::LeaveMic() {
    if (!room_) return false;
    room_->Mic().ReqMic(0);
    return true;
}

bool TKelBot::GiveGift(int32_t user_id, int32_t gift_id, int32_t count) {
    if (!room_) return false;
    room_->Gifts().GiveGift(user_id, gift_id, count);
    return true;
}

// Without a room these fall back to the configured user id, room 0, slot -1, no users, no sending
// and coins -1.
int32_t TKelBot::UserID() const { return room_ ? room_->Session().MyUserID() : own_.UserID; }
int32_t TKelBot::RoomID() const { return room_ ? room_->Session().RoomID() : 0; }
int TKelBot::MicSlot() const { return room_ ? room_->Mic().MySlot() : -1; }
int TKelBot::UsersInRoom() const {
    return room_ ? static_cast<int>(room_->Session().Directory().Count()) : 0;
}
bool TKelBot::Sending() const {
    if (!room_) return false;
    TkelAVSend* s = room_->Sender();
    return s && s->Sending();
}
int64_t TKelBot::Coins() const { return room_ ? room_->Coins : -1; }

// True once the audio sender reports having sent, independent of whether it is sending now.
bool TKelBot::VoiceSent() const {
    if (!room_) return false;
    TkelAVSend* s = room_->Sender();
    return s && s->kelAudioSend().HasSent();
}

} // namespace kel
