/*
 * Carries out the room window's management actions and keeps the room's view of managers, chat
 * bans and black lists in step with the server. Menu actions and the user management window check
 * the directory and the own rights word, then send a room request; kicks and chat bans also
 * register a wait. Answers and broadcasts come through the handlers the constructor registers;
 * they end waits, update directory entries and the temp-manager set, and print system lines.
 * Window pages live in user_mng_, and black_adds_ remembers which black-list additions were asked
 * for here.
 */
#include "features/admin/AdminControl.h"

#include <algorithm>

#include "config/RightQuery.h"
#include "config/Rights.h"
#include "foundation/kelUtils.h"
#include "protocol/AdminMessages.h"
#include "protocol/LayoutSupport.h"
#include "protocol/UserKinds.h"
#include "room/EventOverTime.h"
#include "room/UserManage.h"

namespace kel {

namespace {

// Prefix for lines about server answers and broadcasts; menu refusals use the other prefix.
constexpr const char* kPrefix = "【系统】:";
// The local refusals of the user menu.
constexpr const char* kMenuPrefix = "【系统】：";

// The number a list line starts with: its text before the first blank.
std::optional<int32_t> LineNumber(const std::string& line) {
    // Example: "  123 Nick" gives 123, "123" alone gives 123, and "Nick 123" gives nothing.
    const std::string t = TrimBlanks(line);
    return ParsePositiveNumber(std::string_view(t).substr(0, t.find(' ')));
}

bool HasNumber(const std::vector<std::string>& lines, int32_t n) {
    return std::any_of(lines.begin(), lines.end(), [n](const std::string& l) { return LineNumber(l) == n; });
}

std::string WithoutBlanks(const std::string& text) {
    std::string out;
    for (char c : text)
        if (c != ' ' && c != '\t') out += c;
    return out;
}

} // namespace

const std::vector<int32_t>& TAdminControl::Codes() {
    // The same fourteen codes the constructor takes, in the same order; a code added in one place
    // belongs in the other.
    static const std::vector<int32_t> codes = {
        cmd::kKickAnswer,        cmd::kUserRemoved,          cmd::kForbidChatAnswer,   cmd::kChatForbidden,
        cmd::kManagerAppointed,  cmd::kTempManagerAppointed, cmd::kTempManagerDismissed, cmd::kManagerChanged,
        cmd::kManagerChangeRefused, cmd::kUserBlackList,     cmd::kAddressBlackList,   cmd::kManagerList,
        cmd::kTempManagerList,   cmd::kChangeUserBlackListAnswer,
    };
    return codes;
}

TAdminControl::TAdminControl(IRoomSession& room, IAdminView& view) : room_(room), view_(view) {
    // Binds a member handler to a code. The lambdas capture this, so the control must outlive the
    // room session's use of them.
    auto own = [this](int32_t code, void (TAdminControl::*fn)(const std::vector<uint8_t>&)) {
        room_.Own(code, "admin", [this, fn](const std::vector<uint8_t>& m) { (this->*fn)(m); });
    };
    own(cmd::kKickAnswer, &TAdminControl::OnKickAnswer);
    own(cmd::kUserRemoved, &TAdminControl::OnUserRemoved);
    own(cmd::kForbidChatAnswer, &TAdminControl::OnForbidChatAnswer);
    own(cmd::kChatForbidden, &TAdminControl::OnChatForbidden);
    own(cmd::kManagerAppointed, &TAdminControl::OnManagerAppointed);
    own(cmd::kTempManagerAppointed, &TAdminControl::OnTempManagerAppointed);
    own(cmd::kTempManagerDismissed, &TAdminControl::OnTempManagerDismissed);
    own(cmd::kManagerChanged, &TAdminControl::OnManagerChanged);
    own(cmd::kManagerChangeRefused, &TAdminControl::OnManagerRefused);
    own(cmd::kUserBlackList, &TAdminControl::OnUserBlackList);
    own(cmd::kAddressBlackList, &TAdminControl::OnAddressBlackList);
    own(cmd::kManagerList, &TAdminControl::OnManagerList);
    own(cmd::kTempManagerList, &TAdminControl::OnTempManagerList);
    own(cmd::kChangeUserBlackListAnswer, &TAdminControl::OnBlackListAnswer);
}

// Asks the room for the rights word on every call.
bool TAdminControl::Has(int bit) const { return TRightQuery::HasRight(room_.RightLevel(), bit); }

// Menu refusals go to the private screen in style 1, with the menu prefix.
void TAdminControl::Refused(const std::string& text) { room_.SystemLine(TScreen::Private, 1, kMenuPrefix, text); }

void TAdminControl::Show(const TAdminLine& line) { room_.SystemLine(line.Screen, line.Style, kPrefix, line.Text); }

void TAdminControl::Show(int style, const std::string& text) { room_.SystemLine(TScreen::Private, style, kPrefix, text); }

// ---- entry points

bool TAdminControl::MenuAction(int32_t user_id, SubMenuEnum item) {
    // Returns true when the item belongs here; false hands the item back to the caller.
    switch (item) {
    case SubMenuEnum::smeDropUser: OnDropUser(user_id); return true;
    case SubMenuEnum::DropUserAndBlackUser: OnDropUserAndBlackUser(user_id); return true;
    case SubMenuEnum::DropUserAndBlackIP: OnDropUserAndBlackIP(user_id); return true;
    case SubMenuEnum::ForbidChatMenu: OnForbidChat(user_id); return true;
    case SubMenuEnum::ForbidUserPriMic: OnForbidUserPriMic(user_id); return true;
    case SubMenuEnum::AddTempManager: AddTempManager(user_id); return true;
    case SubMenuEnum::AddManager: AddManager(user_id); return true;
    default: return false;
    }
}

void TAdminControl::OnDropUser(int32_t user_id) {
    // A user who is no longer in the directory is ignored silently. The rights check comes before
    // the confirmation box.
    if (!room_.Directory().FindUser(user_id)) return;
    if (!Has(right::kKick)) return Refused("您没有踢人的权限！");
    if (view_.ConfirmBox("确定将此用户踢出房间？", "踢出房间")) SendKick(kKickOnly, user_id);
}

void TAdminControl::OnDropUserAndBlackUser(int32_t user_id) {
    if (!room_.Directory().FindUser(user_id)) return;
    // Guests are refused before the rights check, so a guest target gets this refusal even from a
    // user without the right.
    if (room_.Directory().IsGuest(user_id)) return Refused("游客不能被黑用户！");
    if (!Has(right::kBlackList)) return Refused("您的权限不够！");
    if (view_.ConfirmBox("确定将此用户踢出房间且黑掉该用户？", "踢出房间且黑用户")) SendKick(kKickAndBlackUser, user_id);
}

void TAdminControl::OnDropUserAndBlackIP(int32_t user_id) {
    if (!room_.Directory().FindUser(user_id)) return;
    if (!Has(right::kBlackList)) return Refused("您的权限不够！");
    if (view_.ConfirmBox("确定将此用户踢出房间并且黑掉其IP？", "踢出房间且黑IP")) SendKick(kKickAndBlackAddress, user_id);
}

// The wait is keyed by command and target; OnKickAnswer ends it with the target the answer names.
void TAdminControl::SendKick(uint8_t kind, int32_t user_id) {
    KickRequest k;
    k.Head = room_.Header();
    k.Kind = kind;
    k.TargetID = user_id;
    room_.SendRoomMessage(Encode(k));
    room_.Waits().AddWait(cmd::kKickUser, user_id);
}

void TAdminControl::OnForbidChat(int32_t user_id) {
    const TUserInfoUserMng* u = room_.Directory().FindUser(user_id);
    // Unlike the kick actions, a target that has left is reported on screen.
    if (!u) return room_.SystemLine(TScreen::Private, 2, kPrefix, "你要禁言的用户已经不在本房间！");
    if (!Has(right::kForbidChat)) return Refused("你没有禁言该用户的权限！");
    SendForbidChat(u->ChatForbidden, user_id);
}

void TAdminControl::SendForbidChat(uint8_t current_flag, int32_t user_id) {
    ForbidChatRequest f;
    f.Head = room_.Header();
    // The target's current forbidden flag goes out, normalized to 0 or 1.
    f.Forbidden = current_flag ? 1 : 0;
    f.TargetID = user_id;
    room_.SendRoomMessage(Encode(f));
    room_.Waits().AddWait(cmd::kForbidChat, user_id);
}

void TAdminControl::OnForbidUserPriMic(int32_t user_id) {
    // This request goes out with no local rights check, confirmation or wait.
    if (!room_.Directory().FindUser(user_id)) return;
    ForbidPriMicRequest f;
    f.Head = room_.Header();
    f.TargetID = user_id;
    room_.SendRoomMessage(Encode(f));
}

void TAdminControl::AddTempManager(int32_t user_id) {
    if (!room_.Directory().FindUser(user_id)) return;
    if (room_.Directory().IsGuest(user_id)) return Refused("游客不能被加临管！");
    if (!Has(right::kTempManagers)) return Refused("您没有添加临时管理员的权限！");
    AppointTempManagerRequest r;
    r.Head = room_.Header();
    r.TargetID = user_id;
    room_.SendRoomMessage(Encode(r));
}

void TAdminControl::AddManager(int32_t user_id) {
    if (!room_.Directory().FindUser(user_id)) return;
    if (room_.Directory().IsGuest(user_id)) return Refused("游客不能被加管！");
    if (!Has(right::kManagers)) return Refused("您没有添加管理员的权限！");
    AppointManagerRequest r;
    r.Head = room_.Header();
    r.TargetID = user_id;
    room_.SendRoomMessage(Encode(r));
}

// ---- answers and broadcasts

void TAdminControl::OnKickAnswer(const std::vector<uint8_t>& m) {
    auto a = Decode<KickAnswer>(m);
    if (!a) return;
    // The wait ends before any text is shown, so every decoded answer clears it.
    room_.Waits().EndWait(cmd::kKickUser, a->TargetID);
    if (auto text = KickAnswerText(a->Result)) Show(2, *text);
    // Besides the result text, these two statuses print a line of their own and end the stay with
    // an empty text.
    if (a->Status == kKickStatusElsewhere) {
        Show(2, "你已在其它地方登录此房间");
        view_.StayEnded("");
    } else if (a->Status == kKickStatusRoomClosed) {
        Show(2, " 房间关闭，请退出房间");
        view_.StayEnded("");
    }
}

void TAdminControl::OnUserRemoved(const std::vector<uint8_t>& m) {
    auto n = Decode<UserRemovedNotice>(m);
    if (!n) return;
    const TParty op{n->OperatorID, CleanNickname(n->OperatorNick)};
    const TParty subject{n->SubjectID, CleanNickname(n->SubjectNick)};
    // For the own user the window state is dropped first, so late list answers then fall away in
    // FillList.
    if (subject.ID == room_.MyUserID()) {
        user_mng_.reset();
        view_.StayEnded(OwnRemovalText(op));
        return;
    }
    // Only a user the directory knows is announced; the same cleanup as a
    // user leaving follows.
    if (!room_.Directory().FindUser(subject.ID)) return;
    // The user leaves the directory before the removal line is printed.
    room_.RemoveUser(subject.ID);
    if (auto line = RemovalLine(n->Kind, op, subject, room_.MyUserID())) Show(*line);
}

void TAdminControl::OnForbidChatAnswer(const std::vector<uint8_t>& m) {
    auto a = Decode<ForbidChatAnswer>(m);
    if (!a) return;
    room_.Waits().EndWait(cmd::kForbidChat, a->TargetID);
    // A non-zero status selects the other variant of the answer text.
    if (auto text = ForbidAnswerText(a->Result, a->Status != 0)) Show(2, *text);
}

void TAdminControl::OnChatForbidden(const std::vector<uint8_t>& m) {
    auto n = Decode<ChatForbiddenNotice>(m);
    if (!n) return;
    const TParty op{n->OperatorID, TrimBlanks(n->OperatorNick)};
    const TParty subject{n->SubjectID, TrimBlanks(n->SubjectNick)};
    if (auto line = ChatForbiddenLine(n->Kind, op, subject, room_.MyUserID())) Show(*line);
    if (TUserInfoUserMng* u = room_.Directory().FindUser(subject.ID)) {
        // Kind 0 marks the user as forbidden and any other kind lifts the ban; the views are then
        // redrawn from the directory.
        u->ChatForbidden = n->Kind == 0 ? 1 : 0;
        room_.Directory().RefreshViews();
    }
}

void TAdminControl::TakeRecord(const TUserInfoUserMng& user) {
    // Only the manager level, rights and mic rights are copied into the directory entry. The full
    // record still goes to ModifyUserInfo, even when the directory lacks the user.
    if (TUserInfoUserMng* u = room_.Directory().FindUser(user.UserID)) {
        u->ManagerLevel = user.ManagerLevel;
        u->RightLevel = user.RightLevel;
        u->MicRight = user.MicRight;
        // The manager list takes whoever has a level.
        room_.Directory().Refilter();
    }
    room_.ModifyUserInfo(user);
}

void TAdminControl::OnManagerAppointed(const std::vector<uint8_t>& m) {
    auto n = Decode<ManagerAppointedNotice>(m);
    if (!n) return;
    TakeRecord(n->User);
    const TParty op{n->OperatorID, CleanNickname(n->OperatorNick)};
    Show(AppointedLine(false, op, {n->User.UserID, CleanNickname(n->User.NickName)}, room_.MyUserID()));
}

void TAdminControl::OnTempManagerAppointed(const std::vector<uint8_t>& m) {
    auto n = Decode<TempManagerAppointedNotice>(m);
    // An appointment for a user who is not in the room changes nothing, not even the temp-manager
    // set.
    if (!n || !room_.Directory().FindUser(n->User.UserID)) return;
    room_.TempManagers().insert(n->User.UserID);
    TakeRecord(n->User);
    const TParty op{n->OperatorID, CleanNickname(n->OperatorNick)};
    Show(AppointedLine(true, op, {n->User.UserID, CleanNickname(n->User.NickName)}, room_.MyUserID()));
}

void TAdminControl::OnTempManagerDismissed(const std::vector<uint8_t>& m) {
    auto n = Decode<TempManagerDismissedNotice>(m);
    if (!n) return;
    room_.TempManagers().erase(n->User.UserID);
    if (TUserInfoUserMng* u = room_.Directory().FindUser(n->User.UserID)) {
        // The level is cleared outright, whatever the notice carries; rights and queue order come
        // from the notice.
        u->ManagerLevel = 0;
        u->RightLevel = n->User.RightLevel;
        u->MicOrder = n->User.MicOrder;
        room_.Directory().Refilter();
    }
    room_.ModifyUserInfo(n->User);
    const TParty op{n->OperatorID, CleanNickname(n->OperatorNick)};
    Show(TempDismissedLine(op, {n->User.UserID, CleanNickname(n->User.NickName)}, room_.MyUserID()));
}

void TAdminControl::OnManagerChanged(const std::vector<uint8_t>& m) {
    auto n = Decode<ManagerChangedNotice>(m);
    if (!n) return;
    TakeRecord(n->User);
    const TParty op{n->OperatorID, CleanNickname(n->OperatorNick)};
    if (auto line = ManagerChangedLine(n->Action, op, {n->User.UserID, CleanNickname(n->User.NickName)},
                                       room_.MyUserID()))
        Show(*line);
}

void TAdminControl::OnManagerRefused(const std::vector<uint8_t>& m) {
    auto a = Decode<ManagerChangeRefused>(m);
    if (!a) return;
    // Refusal texts print in style 1; a result without text prints nothing.
    if (auto text = ManagerRefusalText(a->Result)) Show(1, *text);
}

// ---- the user management window

void TAdminControl::OpenUserMng() {
    if (!Has(right::kTempManagers)) return Refused("您没有管理房间用户的权限！");
    TempManagerListQuery q;
    q.Head = room_.Header();
    // Every opening asks again for the temp-manager list, which is the page shown first.
    room_.SendRoomMessage(Encode(q));
    // The state is made only once, so BlackPages keeps the black-list right as it stood at the
    // first opening.
    if (!user_mng_) {
        user_mng_.emplace();
        user_mng_->BlackPages = Has(right::kBlackList);
    }
    user_mng_->Page = TUserMngPage::TempManager;
    view_.ShowUserMng(user_mng_->BlackPages);
}

void TAdminControl::SelectPage(TUserMngPage page) {
    if (!user_mng_) return;
    user_mng_->Page = page;
    // The page is emptied before its query goes out, so it shows nothing until FillList refills it
    // from the answer.
    user_mng_->Of(page).clear();
    const RoomRequestHeader h = room_.Header();
    switch (page) {
    case TUserMngPage::BlackUser: room_.SendRoomMessage(Encode(UserBlackListQuery{h})); break;
    case TUserMngPage::BlackIP: room_.SendRoomMessage(Encode(AddressBlackListQuery{h})); break;
    case TUserMngPage::Manager: room_.SendRoomMessage(Encode(ManagerListQuery{h})); break;
    case TUserMngPage::TempManager: room_.SendRoomMessage(Encode(TempManagerListQuery{h})); break;
    }
    view_.UserMngChanged();
}

bool TAdminControl::AddBlackUser(const std::string& text) {
    if (!user_mng_) return false;
    const std::string typed = TrimBlanks(text);
    // Blank input returns false with no message; a non-number is refused with a message.
    if (typed.empty()) return false;
    const std::optional<int32_t> n = ParsePositiveNumber(typed);
    if (!n) {
        view_.UserMngRefused("请输入正确的用户号码！");
        return false;
    }
    // A number already listed sends nothing but still returns true. The line is not added here;
    // OnBlackListAnswer adds it once the server confirms, matched through black_adds_.
    if (!HasNumber(user_mng_->Of(TUserMngPage::BlackUser), *n)) {
        UserBlackListChangeRequest r;
        r.Head = room_.Header();
        r.Action = kListAdd;
        r.UserID = *n;
        room_.SendRoomMessage(Encode(r));
        black_adds_.insert(*n);
    }
    return true;
}

bool TAdminControl::AddBlackAddress(const std::string& text) {
    if (!user_mng_) return false;
    const std::string typed = WithoutBlanks(text);
    // An empty mask reads as its dots alone.
    if (typed.find_first_not_of('.') == std::string::npos) return false;
    // Input that is not a dotted address is refused with a message.
    if (!ParseDottedAddress(typed)) {
        view_.UserMngRefused("请输入正确的IP地址！");
        return false;
    }
    auto& lines = user_mng_->Of(TUserMngPage::BlackIP);
    // Unlike user numbers, a new address goes onto the page at once, before any answer.
    if (std::find(lines.begin(), lines.end(), typed) == lines.end()) {
        AddressBlackListChangeRequest r;
        r.Head = room_.Header();
        r.Action = kListAdd;
        r.Address = typed;
        room_.SendRoomMessage(Encode(r));
        lines.push_back(typed);
        view_.UserMngChanged();
    }
    return true;
}

bool TAdminControl::AddManagerNumber(const std::string& text) {
    if (!user_mng_ || !Has(right::kManagers)) return false;
    const std::string typed = TrimBlanks(text);
    if (typed.empty()) return false;
    const std::optional<int32_t> n = ParsePositiveNumber(typed);
    if (!n) {
        view_.UserMngRefused("请输入正确的用户号码！");
        return false;
    }
    auto& lines = user_mng_->Of(TUserMngPage::Manager);
    if (!HasNumber(lines, *n)) {
        ManagerChangeRequest r;
        r.Head = room_.Header();
        r.Action = kListAdd;
        r.UserID = *n;
        room_.SendRoomMessage(Encode(r));
        // The trailing blank gives the "number nick" shape with an empty nickname, which
        // LineNumber reads back.
        lines.push_back(std::to_string(*n) + " ");
        view_.UserMngChanged();
    }
    return true;
}

void TAdminControl::DeleteLine(TUserMngPage page, size_t index) {
    if (!user_mng_) return;
    auto& lines = user_mng_->Of(page);
    if (index >= lines.size()) return;
    const std::string line = lines[index];
    // The line leaves the page before the request goes out, and no answer puts it back.
    lines.erase(lines.begin() + static_cast<long>(index));
    view_.UserMngChanged();
    const RoomRequestHeader h = room_.Header();
    if (page == TUserMngPage::BlackIP) {
        AddressBlackListChangeRequest r;
        r.Head = h;
        r.Action = kListRemove;
        // Address lines are sent as they stand, only trimmed.
        r.Address = TrimBlanks(line);
        room_.SendRoomMessage(Encode(r));
        return;
    }
    const std::optional<int32_t> n = LineNumber(line);
    // A line without a leading number is removed locally only, and no request is sent.
    if (!n) return;
    if (page == TUserMngPage::BlackUser) {
        // Forgetting the number makes a late success answer for it count as unasked.
        black_adds_.erase(*n);
        room_.SendRoomMessage(Encode(UserBlackListChangeRequest{h, kListRemove, *n}));
    } else if (page == TUserMngPage::Manager) {
        room_.SendRoomMessage(Encode(ManagerChangeRequest{h, kListRemove, *n}));
    } else {
        DismissTempManagerRequest r;
        r.Head = h;
        r.UserID = *n;
        room_.SendRoomMessage(Encode(r));
    }
}

void TAdminControl::FillList(TUserMngPage page, std::vector<std::string> lines, bool show_page) {
    // Answers for a window that was closed meanwhile are dropped.
    if (!user_mng_) return;
    // The answer replaces the whole page.
    user_mng_->Of(page) = std::move(lines);
    if (show_page) {
        user_mng_->Page = page;
        view_.ShowUserMng(user_mng_->BlackPages);
    }
    view_.UserMngChanged();
}

namespace {
template <class List>
std::vector<std::string> NumberNickLines(const List& l) {
    std::vector<std::string> lines;
    for (const auto& e : l.Users) lines.push_back(std::to_string(e.UserID) + " " + CleanNickname(e.NickName));
    return lines;
}
} // namespace

void TAdminControl::OnUserBlackList(const std::vector<uint8_t>& m) {
    auto l = Decode<UserBlackList>(m);
    if (l) FillList(TUserMngPage::BlackUser, NumberNickLines(*l), false);
}

void TAdminControl::OnAddressBlackList(const std::vector<uint8_t>& m) {
    auto l = Decode<AddressBlackList>(m);
    if (!l || !user_mng_) return;
    // Lines already on the page, typed ones included, are kept and the server's valid addresses
    // appended to them.
    std::vector<std::string> lines = user_mng_->Of(TUserMngPage::BlackIP);
    // Only real addresses reach the list.
    for (const auto& a : l->Addresses)
        if (ParseDottedAddress(a)) lines.push_back(a);
    FillList(TUserMngPage::BlackIP, std::move(lines), false);
}

void TAdminControl::OnManagerList(const std::vector<uint8_t>& m) {
    auto l = Decode<ManagerList>(m);
    // The page comes to the front only for users who hold the right.
    if (l) FillList(TUserMngPage::Manager, NumberNickLines(*l), Has(right::kManagers));
}

void TAdminControl::OnTempManagerList(const std::vector<uint8_t>& m) {
    auto l = Decode<TempManagerList>(m);
    if (l) FillList(TUserMngPage::TempManager, NumberNickLines(*l), Has(right::kTempManagers));
}

void TAdminControl::OnBlackListAnswer(const std::vector<uint8_t>& m) {
    auto a = Decode<UserBlackListAnswer>(m);
    if (!a) return;
    // A success answers an addition this window asked for; a removal is
    // never added back.
    const bool asked = black_adds_.erase(a->UserID) > 0;
    if (a->Result == UserBlackListAnswer::kAdded && !asked) return;
    // Results other than kAdded print their text whether they were asked for or not.
    if (auto text = BlackListAnswerText(a->Result, a->UserID)) room_.SystemLine(TScreen::Private, 0, kPrefix, *text);
    if (a->Result == UserBlackListAnswer::kAdded && user_mng_) {
        auto& lines = user_mng_->Of(TUserMngPage::BlackUser);
        if (!HasNumber(lines, a->UserID)) lines.push_back(std::to_string(a->UserID) + " ");
        view_.UserMngChanged();
    }
}

} // namespace kel
