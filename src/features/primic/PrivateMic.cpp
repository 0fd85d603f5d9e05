/*
 * Implements the private mic feature on top of the room session. The constructor claims each code
 * listed by Codes() and routes it to a handler. Handlers ignore messages that fail to decode, and
 * most ignore ones addressed to another viewer. Two lists hold the shared state: windows_ holds
 * the open floating windows with their mic state in opening order, and watchers_ holds viewers of
 * the own mic, with every change reported through WatchersChanged. Windows are added only through
 * Open and removed only through Drop, which keeps windows_ in step with the view.
 */
#include "features/primic/PrivateMic.h"

#include <algorithm>

#include "config/Gift.h"
#include "config/RightQuery.h"
#include "config/Rights.h"
#include "features/mic/MicControl.h"
#include "foundation/kelUtils.h"
#include "protocol/LayoutSupport.h"
#include "protocol/MicStates.h"
#include "protocol/PriMicMessages.h"
#include "room/EventOverTime.h"
#include "room/UserManage.h"

namespace kel {

namespace {

constexpr const char* kFeature = "primic";
constexpr const char* kPrefix = "【系统】：";
constexpr const char* kAlreadyOpen = "你已经打开了该用户的私麦！";

} // namespace

// Only the out-of-coins result asks for the recharge link and takes the message's balance; an
// unknown result gives empty text and no flags, so nothing is shown.
TPayAnswerText PayAnswerText(uint8_t result) {
    switch (result) {
    case PayPaidMicAnswer::kPaid: return {"发送收费麦礼品成功！"};
    case PayPaidMicAnswer::kNotPaidMic: return {"当前用户已经不在收费麦，送礼失败，连接收费麦失败！"};
    case PayPaidMicAnswer::kNoCoins: return {"余额不够，发送收费麦礼品失败，连接收费麦失败！", true, true};
    default: return {};
    }
}

// Unknown reasons give an empty string, which OnWatchFailed does not show.
std::string WatchFailedText(int32_t reason) {
    switch (reason) {
    case WatchFailed::kOffline: return "被请求用户已不再线，单连请求操作失败";
    case WatchFailed::kNotFriend: return "请求对方好友私麦操作失败，请确认自己是否是对方好友";
    default: return {};
    }
}

TPlace CascadePlace(TPlace base, int cascade, int width, int height, int area_width, int area_height) {
    // The base is pulled into the area first; a window wider than the area gets left 0 through the
    // max(0, …) bound.
    base.Left = std::clamp(base.Left, 0, std::max(0, area_width - width));
    base.Top = std::clamp(base.Top, 0, std::max(0, area_height - height));
    // How many steps fit before a window would cross the right or bottom edge.
    const int fit_x = std::max(0, area_width - width - base.Left) / kCascadeStep;
    const int fit_y = std::max(0, area_height - height - base.Top) / kCascadeStep;
    // Example: area 800x600, window 320x240, base (100,50): fit_x = 380/20 = 19 and fit_y = 310/20
    // = 15, so there are 16 places.
    const int places = std::min(fit_x, fit_y) + 1;
    // A negative cascade counts as 0, and the modulo restarts at the base: with 16 places, cascade
    // 17 gives step 1, i.e. (120,70).
    const int step = std::max(0, cascade) % places;
    return {base.Left + kCascadeStep * step, base.Top + kCascadeStep * step};
}

const std::vector<int32_t>& TPrivateMic::Codes() {
    // Built once; it must list the same codes the constructor binds.
    static const std::vector<int32_t> codes = {
        cmd::kWatchPriMic,      cmd::kWatchPriMicAnswer, cmd::kWatchPriMicFailed, cmd::kWatchPriMicStart,
        cmd::kStopWatchPriMic,  cmd::kForbidPriMicViewer, cmd::kNewPriMicViewer,  cmd::kPaidPriMicPrice,
        cmd::kPayPriMicAnswer, cmd::kPaidPriMicStopped,  cmd::kVideoClosed,
    };
    return codes;
}

TPrivateMic::TPrivateMic(IRoomSession& room, IPrivateMicView& view, TMicControl& mic)
    : room_(room), view_(view), mic_(mic) {
    // Each code's handler is a member function called through the captured this, so the session
    // must not dispatch to it after this object is gone.
    auto bind = [this](int32_t code, void (TPrivateMic::*fn)(const std::vector<uint8_t>&)) {
        room_.Own(code, kFeature, [this, fn](const IRoomSession::Block& m) { (this->*fn)(m); });
    };
    bind(cmd::kWatchPriMic, &TPrivateMic::OnWatchNotice);
    bind(cmd::kWatchPriMicAnswer, &TPrivateMic::OnWatchAnswer);
    bind(cmd::kWatchPriMicFailed, &TPrivateMic::OnWatchFailed);
    bind(cmd::kWatchPriMicStart, &TPrivateMic::OnWatchStart);
    bind(cmd::kStopWatchPriMic, &TPrivateMic::OnViewerStopped);
    bind(cmd::kForbidPriMicViewer, &TPrivateMic::OnForbidden);
    bind(cmd::kNewPriMicViewer, &TPrivateMic::OnNewViewer);
    bind(cmd::kPaidPriMicPrice, &TPrivateMic::OnPrice);
    bind(cmd::kPayPriMicAnswer, &TPrivateMic::OnPayAnswer);
    bind(cmd::kPaidPriMicStopped, &TPrivateMic::OnPaidStopped);
    bind(cmd::kVideoClosed, &TPrivateMic::OnVideoClosed);
}

void TPrivateMic::Private(int style, const std::string& text) {
    room_.SystemLine(TScreen::Private, style, kPrefix, text);
}

std::string TPrivateMic::Party(const std::string& nick, int32_t id) { return nick + "(" + std::to_string(id) + ")"; }

bool TPrivateMic::HasWindow(int32_t user_id) const {
    return std::any_of(windows_.begin(), windows_.end(), [&](const auto& w) { return w.first == user_id; });
}

bool TPrivateMic::MenuAction(int32_t user_id, SubMenuEnum item) {
    if (item != SubMenuEnum::smeReqVideo) return false;
    OnReqVideo(user_id);
    return true;
}

// ---- viewer

void TPrivateMic::OnReqVideo(int32_t user_id) {
    // A request for a user whose window is already open is refused locally and nothing is sent.
    if (HasWindow(user_id)) return Private(2, kAlreadyOpen);
    const TUserInfoUserMng* u = room_.Directory().FindUser(user_id);
    if (!u) return;
    // Uses the own directory entry's type and level, and falls back to the session's values when
    // the own user is not in the directory.
    const TUserInfoUserMng* me = room_.Directory().FindUser(room_.MyUserID());
    const int32_t type = me ? me->UserType : room_.UserType();
    const int32_t level = me ? me->ManagerLevel : room_.ManagerLevel();
    switch (MayAskToWatch(u->MicState, type, level)) {
    case WatchAsk::PlainUserBarred: return Private(2, "游客和注册用户不能连接需确认可连接的麦！");
    case WatchAsk::NotOnMic: return Private(2, "该用户没有上麦，不能连接！");
    case WatchAsk::OnPublicMic: return Private(2, "该用户已经上了公麦！");
    case WatchAsk::Queued: return Private(2, "该用户已经在排麦, 不能连接！");
    case WatchAsk::Allowed: break;
    }
    SendVideoLinkRequest(user_id);
}

void TPrivateMic::SendVideoLinkRequest(int32_t user_id) {
    WatchRequest r;
    r.Head = room_.Header();
    r.NickName = room_.MyNick();
    r.OwnerID = user_id;
    room_.SendRoomMessage(Encode(r));
    // The wait is keyed by code and owner; OnWatchFailed and OnWatchStart end it for the same
    // owner.
    room_.Waits().AddWait(cmd::kWatchPriMic, user_id);
    Private(2, "请求单连操作成功，等待连接中。。。");
}

void TPrivateMic::OnWatchAnswer(const std::vector<uint8_t>& m) {
    auto a = Decode<WatchAnswer>(m);
    // The answer is shown only to the viewer it names.
    if (!a || a->ViewerID != room_.MyUserID()) return;
    Private(2, "用户" + Party(CleanNickname(a->OwnerNick), a->OwnerID) +
                   (a->Accepted ? "同意你的单连视频请求" : "拒绝你的单连视频请求"));
}

void TPrivateMic::OnWatchFailed(const std::vector<uint8_t>& m) {
    auto f = Decode<WatchFailed>(m);
    if (!f) return;
    // The wait ends before the reason is looked at, so an unknown reason still ends it.
    room_.Waits().EndWait(cmd::kWatchPriMic, f->OwnerID);
    if (auto text = WatchFailedText(f->Reason); !text.empty()) Private(2, text);
}

void TPrivateMic::OnWatchStart(const std::vector<uint8_t>& m) {
    auto s = Decode<WatchStart>(m);
    if (!s) return;
    // The wait ends for any start about this owner, even one addressed to another viewer, because
    // the viewer check comes after.
    room_.Waits().EndWait(cmd::kWatchPriMic, s->OwnerID);
    if (s->ViewerID != room_.MyUserID()) return;
    // A repeated start opens no second window.
    if (HasWindow(s->OwnerID)) return Private(2, kAlreadyOpen);
    Private(2, "单连视频成功！");
    // A watched user's window uses the relay address and port from the message.
    Open(s->OwnerID, CleanNickname(s->OwnerNick), s->State, s->MediaIp, s->MediaPort, false);
}

void TPrivateMic::SendStopWatching(int32_t user_id) {
    StopWatchRequest r;
    r.Head = room_.Header();
    r.OwnerID = user_id;
    room_.SendRoomMessage(Encode(r));
}

void TPrivateMic::StopWatching(int32_t user_id) {
    SendStopWatching(user_id);
    // The stop request is sent before the drop, and Drop does nothing without a window, so the
    // request goes out either way.
    Drop(user_id);
}

void TPrivateMic::OnForbidden(const std::vector<uint8_t>& m) {
    auto f = Decode<ViewerForbidden>(m);
    if (!f || f->ViewerID != room_.MyUserID()) return;
    // Closes the window without sending a stop request.
    ClosePrivateMicWindow(f->OwnerID);
    Private(2, "用户 " + Party(CleanNickname(f->OwnerNick), f->OwnerID) + " 禁止你观看他(她)的私麦");
}

void TPrivateMic::OnPrice(const std::vector<uint8_t>& m) {
    auto p = Decode<PaidMicPrice>(m);
    if (!p) return;
    const TGift* gifts = room_.Context().Gifts;
    const TGiftInfo* gift = gifts ? gifts->FindGift(p->GiftID) : nullptr;
    // An unknown gift id means no price question is asked.
    if (!gift) return Private(2, "获得收费麦礼品信息失败，请重试！");
    view_.AskToPay(p->OwnerID, p->GiftID, p->Count,
                   "查看该用户私麦,需要向其赠送[" + std::to_string(p->Count) + "]个[" + gift->name + "]");
}

void TPrivateMic::SendPaidMicGift(int32_t owner, int32_t gift_id, int32_t count) {
    // The gift and the count go back as the price named them, all 32 bits.
    PayPaidMicRequest r;
    r.Head = room_.Header();
    r.OwnerID = owner;
    r.GiftID = gift_id;
    r.Count = count;
    room_.SendRoomMessage(Encode(r));
}

void TPrivateMic::OnPayAnswer(const std::vector<uint8_t>& m) {
    auto a = Decode<PayPaidMicAnswer>(m);
    if (!a) return;
    const TPayAnswerText t = PayAnswerText(a->Result);
    // Only the out-of-coins result updates the balance; a recharge result goes out as a line with
    // a link instead of a plain private line.
    if (t.SetsCoins) view_.CoinsChanged(a->Coins);
    if (t.Recharge) view_.RechargeLine(t.Text, "请充值");
    else if (!t.Text.empty()) Private(2, t.Text);
}

void TPrivateMic::OnPaidStopped(const std::vector<uint8_t>& m) {
    auto s = Decode<PaidMicStopped>(m);
    if (!s || s->ViewerID != room_.MyUserID()) return;
    ClosePrivateMicWindow(s->OwnerID);
    Private(2, "用户因虚拟币不够而无法继续观看" + Party(CleanNickname(s->OwnerNick), s->OwnerID) + "的收费私麦");
}

void TPrivateMic::OnVideoClosed(const std::vector<uint8_t>& m) {
    auto c = Decode<VideoClosed>(m);
    // The own user's close is not announced; other users' closes go to the public screen.
    if (!c || c->UserID == room_.MyUserID()) return;
    room_.SystemLine(TScreen::Public, 2, kPrefix, "用户" + Party(CleanNickname(c->NickName), c->UserID) + "关闭了视频");
}

// ---- owner

void TPrivateMic::OnWatchNotice(const std::vector<uint8_t>& m) {
    auto n = Decode<WatchNotice>(m);
    if (!n) return;
    const std::string nick = CleanNickname(n->NickName);
    // The owner is asked only while the own mic state is mt_ChePriMic and the notice sets
    // MustConfirm; otherwise the requester becomes a watcher at once.
    if (room_.MicState() == mt_ChePriMic && n->MustConfirm) return view_.AskToConfirm(n->RequesterID, nick);
    AddWatcher(n->RequesterID, nick);
}

void TPrivateMic::SendVideoLinkAnswer(int32_t requester, const std::string& nick, bool accepted) {
    WatchAnswerRequest r;
    r.Head = room_.Header();
    r.NickName = room_.MyNick();
    r.RequesterID = requester;
    r.Accepted = accepted ? 1 : 0;
    room_.SendRoomMessage(Encode(r));
    // A refused requester is not added as a watcher.
    if (accepted) AddWatcher(requester, nick);
}

void TPrivateMic::AddWatcher(int32_t user_id, const std::string& nick) {
    // A duplicate watcher is ignored and the view is not told.
    if (std::any_of(watchers_.begin(), watchers_.end(), [&](const TWatcher& w) { return w.UserID == user_id; }))
        return;
    watchers_.push_back({user_id, nick});
    view_.WatchersChanged(watchers_);
}

void TPrivateMic::OnNewViewer(const std::vector<uint8_t>& m) {
    auto n = Decode<NewViewer>(m);
    if (!n) return;
    const std::string nick = CleanNickname(n->NickName);
    // Only a value of exactly 1 shows the line; the viewer is added either way.
    if (n->Unforbiddable == 1)
        room_.SystemLine(TScreen::Private, 0, "",
                         "【系统】:您不能禁止用户 " + Party(nick, n->ViewerID) + " 观看您的私麦");
    AddWatcher(n->ViewerID, nick);
}

void TPrivateMic::OnViewerStopped(const std::vector<uint8_t>& m) {
    auto s = Decode<ViewerStopped>(m);
    if (!s) return;
    const auto before = watchers_.size();
    // The view is told only when a watcher was actually removed.
    std::erase_if(watchers_, [&](const TWatcher& w) { return w.UserID == s->ViewerID; });
    if (watchers_.size() != before) view_.WatchersChanged(watchers_);
}

void TPrivateMic::MyVideoMng() {
    // Any mic state below mt_AllPriMic counts as not being on a private mic.
    if (room_.MicState() < mt_AllPriMic) return Private(2, "你没有上私麦！");
    view_.ShowWatchers(watchers_);
}

void TPrivateMic::SendForbidViewer(int32_t viewer) {
    auto it = std::find_if(watchers_.begin(), watchers_.end(), [&](const TWatcher& w) { return w.UserID == viewer; });
    // For a viewer who is not in the list, nothing is sent.
    if (it == watchers_.end()) return;
    ForbidViewerRequest r;
    r.Head = room_.Header();
    r.NickName = room_.MyNick();
    r.ViewerID = viewer;
    room_.SendRoomMessage(Encode(r));
    // Removed locally right after sending, without waiting for a reply.
    watchers_.erase(it);
    view_.WatchersChanged(watchers_);
}

// ---- floating windows

void TPrivateMic::MicChanged(int32_t user_id, const std::string& nick, uint8_t state) {
    // Non-private states are ignored here.
    if (!IsPrivateMic(state)) return;
    if (user_id == room_.MyUserID()) {
        // The own first private state opens the preview with no relay address; later ones only
        // update the recorded mode, and the session's state is set in both cases.
        if (!HasWindow(user_id)) Open(user_id, nick, state, 0, 0, true);
        else
            for (auto& w : windows_)
                if (w.first == user_id) w.second = state;
        room_.SetMicState(state);
        return;
    }
    // For another user, only a window that is already open is updated; none is opened.
    for (auto& w : windows_) {
        if (w.first != user_id) continue;
        // The notice appears only on the change into mt_ChaPriMic, not when that state repeats.
        if (state == mt_ChaPriMic && w.second != mt_ChaPriMic)
            room_.SystemLine(TScreen::Private, 0, kPrefix, "用户" + Party(nick, user_id) + " 转为收费私麦15秒之后开始收费！");
        w.second = state;
    }
}

void TPrivateMic::Open(int32_t user_id, const std::string& nick, uint8_t mode, uint32_t ip, uint16_t port, bool own) {
    TFloatingMicView v;
    v.UserID = user_id;
    v.NickName = nick;
    v.Mode = mode;
    v.MediaIp = ip;
    v.MediaPort = port;
    v.MediaTicket = mic_.MediaTicket;
    v.Own = own;
    // Rights are read when the window opens and are not updated afterwards.
    v.MayKick = TRightQuery::HasRight(room_.RightLevel(), right::kKick);
    v.MayForbidChat = TRightQuery::HasRight(room_.RightLevel(), right::kForbidChat);
    // Counts the windows open before this one: with two open, the new window gets 2.
    v.Cascade = static_cast<int>(windows_.size());
    windows_.push_back({user_id, mode});
    view_.OpenFloatingWindow(v);
}

void TPrivateMic::Drop(int32_t user_id) {
    auto it = std::find_if(windows_.begin(), windows_.end(), [&](const auto& w) { return w.first == user_id; });
    if (it == windows_.end()) return;
    // Erased before the view closes the window, so during CloseFloatingWindow HasWindow is false
    // and a FloatingWindowClosed from that window's close event returns at once.
    windows_.erase(it);
    view_.CloseFloatingWindow(user_id);
}

void TPrivateMic::FloatingWindowClosed(int32_t user_id) {
    if (!HasWindow(user_id)) return;
    if (user_id == room_.MyUserID()) {
        // Closing the own preview ends the private mic: the stream stops
        // now, and the server hears that the mic is left.
        IOwnSender& sender = mic_.OwnSender();
        if (sender.Running()) {
            sender.Stop();
            Drop(user_id);
        }
        // Without a running sender the window stays until the server's 9014.
        if (room_.MicState() != mt_NotInMic) mic_.SendLeaveMic();
        return;
    }
    // For a watched user, a stop request is sent and then the window is dropped.
    SendStopWatching(user_id);
    Drop(user_id);
}

void TPrivateMic::ClosePrivateMicWindow(int32_t user_id) {
    if (!HasWindow(user_id)) return;
    // Stops the own sender but sends no leave request, unlike FloatingWindowClosed.
    if (user_id == room_.MyUserID() && mic_.OwnSender().Running()) mic_.OwnSender().Stop();
    Drop(user_id);
}

// A leave request is sent only when the own preview's sender was running. Windows are then dropped
// from the newest back, and each Drop erases its entry, so the loop ends.
void TPrivateMic::Closing() {
    const int32_t me = room_.MyUserID();
    if (HasWindow(me) && mic_.OwnSender().Running()) {
        mic_.OwnSender().Stop();
        if (room_.MicState() != mt_NotInMic) mic_.SendLeaveMic();
    }
    while (!windows_.empty()) Drop(windows_.back().first);
}

} // namespace kel
