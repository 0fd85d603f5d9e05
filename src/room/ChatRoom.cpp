#include "room/ChatRoom.h"

#include "config/Rights.h"
#include "protocol/UserKinds.h"

#include <algorithm>
#include <exception>

#include "config/Gift.h"
#include "config/RightQuery.h"
#include "foundation/Gbk.h"
#include "foundation/kelDebug.h"
#include "foundation/kelUtils.h"
#include "protocol/Encrypt.h"
#include "protocol/Envelope.h"
#include "protocol/ChatMessages.h"
#include "protocol/HallMessages.h"
#include "protocol/LayoutSupport.h"
#include "protocol/MessageChannel.h"
#include "protocol/RoomMessages.h"
#include "room/RoomTexts.h"

namespace kel {

namespace {

constexpr const char* kSystemPrefix = "【系统】:";
constexpr const char* kSystemPrefixWide = "【系统】：";

// Cuts UTF-8 text to at most `n` characters.
std::string CutChars(const std::string& s, size_t n) {
    size_t i = 0, chars = 0;
    while (i < s.size() && chars < n) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        i += c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        ++chars;
    }
    return s.substr(0, std::min(i, s.size()));
}

} // namespace

TChatRoom::TChatRoom(ILoop& loop, TRoomContext ctx, IRoomView& view, std::unique_ptr<IRoomEndpoint> endpoint)
    : loop_(loop), ctx_(std::move(ctx)), view_(view), endpoint_(std::move(endpoint)), pump_(loop, kPumpIntervalMs),
      keepalive_(loop, kKeepAliveMs), timeouts_(loop), pacing_(loop, kPumpIntervalMs), lists_(directory_) {
    BudgetClock = [] { return RealTickCount(); };
    pump_.OnTimer = [this](TTimer&) { PumpInbound(); };
    keepalive_.OnTimer = [this](TTimer&) { KeepAlive(); };
    timeouts_.OnTimer = [this](TTimer&) { CheckTimeouts(); };
    pacing_.OnTimer = [this](TTimer&) { PacingStep(); };
    waits_.OnTimeout = [this](const std::string& msg) { SystemLine(2, msg); };
    waits_.OnWaitAdded = [this] {
        if (!timeouts_.Enabled()) ArmTimeouts();
    };
    sink_->Room = this;
    if (endpoint_)
        endpoint_->OnRecv = [sink = sink_](uint32_t ip, uint16_t port, const uint8_t* data, int32_t len) {
            std::lock_guard<std::mutex> g(sink->Lock);
            if (sink->Room) sink->Room->QueueInbound(ip, port, data, len);
        };
    Register(cmd::kKeepAliveAnswer, &TChatRoom::OnKeepAliveAnswer);
    Register(cmd::kEnterRoomAnswer, &TChatRoom::OnEnterRoomAnswer);
    Register(cmd::kRoomRestart, &TChatRoom::OnRoomRestart);
    Register(cmd::kLuxuryGiftList, &TChatRoom::OnLuxuryGiftList);
    Register(cmd::kUserEntered, &TChatRoom::OnUserEntered);
    Register(cmd::kUserEnteredNotice, &TChatRoom::OnUserEnteredPlain);
    Register(cmd::kUserListWithNotices, &TChatRoom::OnUserList);
    Register(cmd::kUserList, &TChatRoom::OnUserList);
    Register(cmd::kUserLeft, &TChatRoom::OnUserLeft);
    Register(cmd::kUserLeftNotice, &TChatRoom::OnUserLeftPlain);
    Register(cmd::kUserProfileAnswer, &TChatRoom::OnProfileAnswer);
    Register(cmd::kUserAddressAnswer, &TChatRoom::OnAddressAnswer);
}

TChatRoom::~TChatRoom() {
    *alive_ = false;
    {
        // The receive thread must not queue into a room that is going away.
        std::lock_guard<std::mutex> g(sink_->Lock);
        sink_->Room = nullptr;
    }
    StopTimers();
    if (entered_)
        for (IRoomFeature* f : features_) f->Closing();
    if (endpoint_) {
        if (entered_) {
            LeaveRoomRequest leave;
            leave.Head = Header();
            SendRoomMessage(Encode(leave));
        }
        LingerAndClose(loop_, std::move(endpoint_), kLeaveLingerMs);
    }
    inbound_.Clear();
}

void TChatRoom::Register(int32_t code, void (TChatRoom::*fn)(const Block&)) {
    dispatcher_.Own(code, "session", [this, fn](const Block& m) { (this->*fn)(m); });
}

bool TChatRoom::InitRoom(const TRoomInit& init) {
    my_user_id_ = init.UserID;
    my_nick_ = CutChars(init.NickName, 30);
    user_type_ = init.UserType;
    manager_level_ = init.ManagerLevel;
    right_level_ = init.RightLevel;
    mic_right_ = init.MicRight;
    mic_state_ = 0;
    room_ = init.Room;
    room_id_ = room_.RoomID;
    room_ticket_ = init.RoomTicket;
    server_addr_ = init.ServerIp;
    last_alive_ = loop_.Now();
    pacing_tick_ = last_alive_;

    // A record naming no server group would send to port 0.
    if (room_.ServerGroup < 1 || room_.ServerGroup > 3 || ctx_.RoomPorts[room_.ServerGroup - 1] == 0) {
        view_.EntryRefused("房间服务器设置有误，无法进入该房间！");
        return false;
    }
    server_port_ = ctx_.RoomPorts[room_.ServerGroup - 1];
    if (!endpoint_) return false;
    try {
        endpoint_->SetActive(true);
    } catch (const std::exception& e) {
        Log(std::string("room endpoint: ") + e.what());
        view_.EntryRefused("网络初始化失败，无法进入该房间！");
        return false;
    }
    // The pump waits for the first message; keep-alive and the gift pacing
    // count their periods from now.
    pump_grid_ = loop_.Now();
    keepalive_.SetEnabled(true);
    pacing_wanted_ = true;
    pacing_.SetInterval(PacingPeriod());
    pacing_.SetEnabled(room_.GiftPacingMs >= 0);
    for (IRoomFeature* f : features_) f->Entered();
    EnterRoomRequest enter;
    enter.UserID = my_user_id_;
    enter.RoomID = room_id_;
    enter.RoomTicket = room_ticket_;
    enter.MachineId = GetAdapterAddress();
    SendRoomMessage(Encode(enter));
    entered_ = true;
    return true;
}

RoomRequestHeader TChatRoom::Header() const {
    RoomRequestHeader h;
    h.UserID = my_user_id_;
    h.RoomID = room_id_;
    h.RoomTicket = room_ticket_;
    h.EchoValue = echo_value_;
    h.EchoWord = echo_word_;
    return h;
}

void TChatRoom::SendRoomMessage(const std::vector<uint8_t>& plain) {
    if (!endpoint_ || !ctx_.Cipher || plain.empty()) return;
    try {
        std::vector<uint8_t> sealed = SealMessage(*ctx_.Cipher, plain.data(), plain.size());
        endpoint_->SendReliable(server_addr_, server_port_, sealed.data(), static_cast<int32_t>(sealed.size()));
    } catch (const std::exception& e) {
        // Sending never reports failure; loss shows as a time-out.
        Log(std::string("room send: ") + e.what());
    }
}

void TChatRoom::SendProfileQuery(int32_t user_id) {
    ProfileQuery q;
    q.Head = Header();
    q.AskedID = user_id;
    SendRoomMessage(Encode(q));
    waits_.AddWait(cmd::kUserProfileQuery, user_id);
}

void TChatRoom::SendAddressQuery(int32_t user_id) {
    AddressQuery q;
    q.UserID = my_user_id_;
    q.RoomID = room_id_;
    q.RoomTicket = room_ticket_;
    q.AskedID = user_id;
    SendRoomMessage(Encode(q));
    waits_.AddWait(cmd::kUserAddressQuery, user_id);
}

void TChatRoom::QueueInbound(uint32_t ip_net, uint16_t port, const uint8_t* data, int32_t len) {
    // Only the room server speaks to a room window.
    if (ip_net != server_addr_ || port != server_port_ || !ctx_.Cipher) return;
    ReceiveMessage(*ctx_.Cipher, inbound_, ip_net, port, data, len);
    if (inbound_.Size() == 0 || wake_posted_.exchange(true)) return;
    // The wake-up runs on the loop's thread, where the sink's room pointer
    // is only ever written (by the destructor): no lock is needed there.
    loop_.Post([sink = sink_] {
        if (sink->Room) sink->Room->WakePump();
    });
}

void TChatRoom::WakePump() {
    // Cleared first: a message queued from here on posts a wake-up of its
    // own, one queued before is found by the pump this wake-up starts.
    wake_posted_.store(false);
    // During a pass (a handler's nested event loop) the pass itself re-arms
    // the pump when it ends with messages left.
    if (closing_ || in_pass_ || pump_.Enabled()) return;
    // The first pass on the pump's grid of periods from entering, where the
    // pump of old ticked (the order against the other timers of the room
    // stays as it was), the next ones a pump period apart.
    const uint32_t since = TickElapsed(loop_.Now(), pump_grid_);
    pump_.SetInterval(kPumpIntervalMs - since % kPumpIntervalMs);
    pump_.SetEnabled(true);
}

void TChatRoom::PumpInbound() {
    if (closing_ || in_pass_) return;
    // Off while the pass runs, so that a handler's nested event loop (a
    // modal box) does not pump again from inside it.
    pump_.SetEnabled(false);
    const Tick pass_began = loop_.Now();
    // Work the queue off in arrival order while the tick's budget lasts, so
    // that a burst does not pile up behind a one-message-per-tick pump.
    const Tick started = BudgetClock();
    in_pass_ = true;
    bool worked = false;
    while (!closing_) {
        auto msg = inbound_.Pop();
        if (!msg) break;
        worked = true;
        DispatchMessage(*msg);
        if (TickElapsed(BudgetClock(), started) >= kPumpBudgetMs) break;
    }
    in_pass_ = false;
    if (OnPassDone) OnPassDone();
    idle_passes_ = worked ? 0 : idle_passes_ + 1;
    // A while after the queue ran empty the pump sleeps until the receive
    // thread wakes it.
    if (closing_ || (inbound_.Size() == 0 && idle_passes_ >= kPumpLingerPasses)) return;
    // The next pass comes a pump period after this one began, not after it
    // ended: a burst is worked off for the budget's 20 of every 30 ms, the
    // rest is the event loop's for drawing and input.
    const uint32_t spent = TickElapsed(loop_.Now(), pass_began);
    pump_.SetInterval(spent < kPumpIntervalMs ? kPumpIntervalMs - spent : 1);
    pump_.SetEnabled(true);
}

void TChatRoom::KeepAlive() {
    if (closing_) return;
    RoomKeepAlive ka;
    ka.Head = Header();
    SendRoomMessage(Encode(ka));
    if (TickElapsed(loop_.Now(), last_alive_) > kAliveLossMs) {
        closing_ = true;
        StopTimers(); // nothing runs any more
        view_.KeepAliveLost();
    }
}

void TChatRoom::ArmTimeouts() {
    const int32_t ms = waits_.MsUntilNextTimeout(GetTickCount());
    if (ms < 0 || closing_) {
        timeouts_.SetEnabled(false);
        return;
    }
    timeouts_.SetEnabled(false);
    timeouts_.SetInterval(static_cast<uint32_t>(std::max(ms, 1)));
    timeouts_.SetEnabled(true);
}

void TChatRoom::CheckTimeouts() {
    waits_.CheckTimeouts();
    ArmTimeouts();
}

uint32_t TChatRoom::PacingPeriod() const {
    const auto ms = static_cast<uint32_t>(std::max<int32_t>(room_.GiftPacingMs, 0));
    return std::max<uint32_t>(1, (ms + kPumpIntervalMs - 1) / kPumpIntervalMs) * kPumpIntervalMs;
}

void TChatRoom::PacingStep() {
    if (closing_) return;
    pacing_tick_ = loop_.Now();
    // Back to the whole period after a resumed first step, or a new one
    // the room's settings brought.
    pacing_.SetInterval(PacingPeriod());
    if (OnGiftPacingStep) OnGiftPacingStep();
}

void TChatRoom::SetGiftPacing(bool running) {
    pacing_wanted_ = running;
    if (!running || closing_ || !entered_ || room_.GiftPacingMs < 0) {
        pacing_.SetEnabled(false);
        return;
    }
    if (pacing_.Enabled()) return;
    // The next step falls where it would have had the pacing never paused:
    // on the period's grid from the last step, after now.
    const uint32_t period = PacingPeriod();
    const uint32_t since = TickElapsed(loop_.Now(), pacing_tick_);
    pacing_.SetInterval(period - since % period);
    pacing_.SetEnabled(true);
}

void TChatRoom::SetRoomInfo(const TRoomInfo& room) {
    room_ = room;
    if (pacing_.Enabled() || pacing_wanted_) {
        pacing_.SetEnabled(false);
        SetGiftPacing(pacing_wanted_);
    }
}

void TChatRoom::StopTimers() {
    pump_.SetEnabled(false);
    keepalive_.SetEnabled(false);
    timeouts_.SetEnabled(false);
    pacing_.SetEnabled(false);
}

void TChatRoom::SystemLine(int kind, const std::string& text) { view_.PrivateSystemLine(kind, kSystemPrefix, text); }

void TChatRoom::SystemLine(TScreen screen, int kind, const std::string& prefix, const std::string& text) {
    if (screen == TScreen::Public)
        view_.PublicSystemLine(kind, prefix, text);
    else
        view_.PrivateSystemLine(kind, prefix, text);
}

TUserInfoUserMng TChatRoom::Cleaned(const TUserInfoUserMng& user) const {
    TUserInfoUserMng u = user;
    u.NickName = CleanNickname(u.NickName);
    return u;
}

std::string TChatRoom::RoomLabel() const {
    return CutChars("(" + std::to_string(my_user_id_) + ")" + my_nick_, 20);
}

std::string TChatRoom::Caption() const { return "(" + std::to_string(room_id_) + ")" + room_.RoomName; }

// ---- handlers

void TChatRoom::OnKeepAliveAnswer(const Block& m) {
    auto a = Decode<KeepAliveAnswer>(m);
    if (!a) return;
    echo_value_ = a->Connection.A;
    echo_word_ = a->Connection.B;
    last_alive_ = loop_.Now();
}

void TChatRoom::OnEnterRoomAnswer(const Block& m) {
    auto a = Decode<EnterRoomAnswer>(m);
    if (!a) return;
    echo_value_ = a->Echo.A;
    echo_word_ = a->Echo.B;
    for (const auto& line : WelcomeLines(room_)) view_.PrivateHtml(line);
    if (auto wait = RegisteredWaitNotice(user_type_, manager_level_, room_.RegisteredChatWaitS))
        SystemLine(2, *wait);
    for (const auto& g : a->LuxuryGifts)
        if (g.Kind != 7) luxury_.push_back(g);
    view_.LuxuryGiftsChanged();
    if (ctx_.Gifts && ctx_.Gifts->FindGift(a->LatestGift.GiftID)) view_.GiftEventLine(a->LatestGift);
    view_.RoomDescription(StripTagsFirstLine(room_.Description));
}

// 8002 replaces the banner's list as a whole; unlike the entry answer's
// list, every record the server sends is kept, kind 7 included.
void TChatRoom::OnLuxuryGiftList(const Block& m) {
    auto l = Decode<LuxuryGiftList>(m);
    if (!l) return;
    luxury_ = std::move(l->Gifts);
    view_.LuxuryGiftsChanged();
}

void TChatRoom::OnRoomRestart(const Block& m) {
    auto n = Decode<RoomRestartNotice>(m);
    if (!n) return;
    view_.PrivateSystemLine(2, kSystemPrefixWide, RoomRestartText(n->Reason));
}

void TChatRoom::ShowEntryNotice(const TUserInfoUserMng& user, bool announce) {
    const TEntryNotice n =
        MakeEntryNotice(user, announce, user.UserID == my_user_id_, ctx_.Levels, ctx_.AppPath);
    switch (n.What) {
    case TEntryNotice::kPlainLine: view_.EntryLine(user); break;
    case TEntryNotice::kOwnWelcome: view_.PrivateSystemLine(0, kSystemPrefix, n.Text); break;
    case TEntryNotice::kPublicHtml: view_.PublicHtml(n.Text); break;
    case TEntryNotice::kNone: break;
    }
}

void TChatRoom::OnUserEntered(const Block& m) {
    auto n = Decode<UserEnteredNotice>(m);
    if (!n || n->UserID == my_user_id_) return;
    if (TUserInfoUserMng* rec = directory_.AddUser(Cleaned(n->User))) ShowEntryNotice(*rec, true);
}

void TChatRoom::OnUserEnteredPlain(const Block& m) {
    auto n = Decode<UserEnteredPlain>(m);
    if (!n || n->UserID == my_user_id_) return;
    if (TUserInfoUserMng* rec = directory_.AddUser(Cleaned(n->User))) view_.EntryLine(*rec);
}

void TChatRoom::OnUserList(const Block& m) {
    auto l = Decode<UserListMessage>(m);
    if (!l) return;
    const bool notices = l->Code == UserListMessage::kCodeWithNotices;
    for (const auto& u : l->Users) {
        TUserInfoUserMng* rec = directory_.AddUser(Cleaned(u));
        if (!rec || !notices) continue;
        ShowEntryNotice(*rec, false);
        if (rec->ManagerLevel == kTempManager) temp_managers_.insert(rec->UserID);
    }
}

void TChatRoom::OnUserLeft(const Block& m) {
    auto n = Decode<UserLeftNotice>(m);
    if (!n || !directory_.FindUser(n->UserID)) return;
    view_.LeaveLine(n->UserID, CleanNickname(n->NickName));
    RemoveUser(n->UserID);
}

void TChatRoom::RemoveUser(int32_t user_id) {
    if (!directory_.RemoveUser(user_id)) return;
    blocked_chat_.erase(user_id);
    on_mic_.erase(user_id);
    temp_managers_.erase(user_id);
    ForgetUser(user_id, true);
}

void TChatRoom::OnUserLeftPlain(const Block& m) {
    auto n = Decode<UserLeftPlain>(m);
    if (!n || !directory_.FindUser(n->UserID)) return;
    view_.LeaveLine(n->UserID, CleanNickname(n->NickName));
    directory_.RemoveUser(n->UserID);
    on_mic_.erase(n->UserID);
    ForgetUser(n->UserID, false);
}

void TChatRoom::ForgetUser(int32_t user_id, bool full) {
    for (IRoomFeature* f : features_) f->UserLeft(user_id, full);
    view_.UserLeft(user_id, full);
}

void TChatRoom::OnProfileAnswer(const Block& m) {
    auto a = Decode<ProfileAnswer>(m);
    if (!a) return;
    waits_.EndWait(cmd::kUserProfileQuery, a->Profile.UserID);
    a->Profile.NickName = CleanNickname(a->Profile.NickName);
    view_.ShowProfile(a->Profile);
}

void TChatRoom::OnAddressAnswer(const Block& m) {
    auto a = Decode<AddressAnswer>(m);
    if (!a) return;
    waits_.EndWait(cmd::kUserAddressQuery, a->UserID);
    const int32_t id = a->UserID;
    const int32_t status = a->Status;
    const uint32_t ip = a->Ip;
    if (status != AddressAnswer::kFound || !ctx_.Locator) {
        view_.PrivateSystemLine(3, "查看IP:", AddressAnswerText(status, id, ip, {}));
        return;
    }
    std::weak_ptr<bool> alive = alive_;
    ctx_.Locator->Locate(AddressToText(ip), [this, alive, id, ip](const std::string& where) {
        auto a2 = alive.lock();
        if (!a2 || !*a2) return;
        view_.PrivateSystemLine(3, "查看IP:", AddressAnswerText(AddressAnswer::kFound, id, ip, where));
    });
}

// ---- users

bool TChatRoom::ModifyUserInfo(const TUserInfoUserMng& user) {
    directory_.RefreshViews();
    if (user.UserID != my_user_id_) return false;
    user_type_ = user.UserType;
    manager_level_ = user.ManagerLevel;
    mic_state_ = user.MicState;
    right_level_ = user.RightLevel;
    mic_right_ = user.MicRight;
    view_.OwnRecordChanged(user);
    return true;
}

bool TChatRoom::MenuFor(int32_t user_id, TSubMenuState& state) const {
    if (user_id == my_user_id_) return false;
    const TUserInfoUserMng* u = directory_.FindUser(user_id);
    if (!u) return false;
    state = MakeSubMenuState(right_level_, blocked_chat_.contains(user_id), u->MicState, u->ChatForbidden != 0);
    return true;
}

void TChatRoom::OnPopEnvent(int32_t user_id, SubMenuEnum item) {
    if (!directory_.FindUser(user_id)) return;
    switch (item) {
    case SubMenuEnum::dispInfo: SendProfileQuery(user_id); return;
    case SubMenuEnum::DispIP: SendAddressQuery(user_id); return;
    case SubMenuEnum::DisableChat:
        if (!blocked_chat_.erase(user_id)) blocked_chat_.insert(user_id);
        return;
    default:
        for (IRoomFeature* f : features_)
            if (f->MenuAction(user_id, item)) return;
        if (OnMenuAction) OnMenuAction(user_id, item);
        return;
    }
}

} // namespace kel
