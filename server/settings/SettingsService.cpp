/*
 * Serves a room's settings record and its room notices on the server. The constructor hooks Query,
 * Save and Notice into the code dispatcher. Each of them reads its request with ReadRequest,
 * checks the sender's rights level and drops the request through the room API when a check fails.
 * Save runs the edited record through Merge onto the stored row, saves and logs it, then sends the
 * result to every member, with the password only for members who hold the settings right.
 */
#include "settings/SettingsService.h"

#include <cctype>

#include "config/Rights.h"
#include "core/ServerLog.h"
#include "protocol/LayoutSupport.h"
#include "protocol/RoomSettingsMessages.h"
#include "protocol/UserKinds.h"

namespace kel::server {

namespace {

// Empty text and text of only white space both count as blank. Each byte goes through unsigned
// char because std::isspace is undefined for negative values other than EOF.
bool IsBlank(const std::string& s) {
    for (unsigned char c : s)
        if (!std::isspace(c)) return false;
    return true;
}

// Copies the edited value over the stored one only when its check passed; otherwise the stored
// value stays.
template <class T>
void TakeIf(T& stored, const T& edited, bool ok) {
    if (ok) stored = edited;
}

} // namespace

// The handlers capture this, so the service must outlive any dispatch of these three codes.
SettingsService::SettingsService(IRoomApi& rooms, CodeDispatcher& codes) : rooms_(rooms) {
    codes.Register(RoomSettingsQuery::kCode, "settings", [this](const Inbound& in) { Query(in); });
    codes.Register(RoomSettingsSave::kCode, "settings", [this](const Inbound& in) { Save(in); });
    codes.Register(RoomNoticeRequest::kCode, "settings", [this](const Inbound& in) { Notice(in); });
}

TRoomInfo SettingsService::Merge(const TRoomInfo& stored, const TRoomInfo& e, bool ownership) {
    TRoomInfo r = stored;
    r.RoomName = e.RoomName;
    if (ownership) {
        // Only these four room kinds are accepted; any other value leaves the stored kind.
        TakeIf(r.RoomKind, e.RoomKind, e.RoomKind == 0 || e.RoomKind == 1 || e.RoomKind == 8 || e.RoomKind == 9);
        // A negative owner or vice-owner number leaves the stored one in place.
        TakeIf(r.OwnerID, e.OwnerID, e.OwnerID >= 0);
        for (size_t i = 0; i < 3; ++i) TakeIf(r.ViceOwners[i], e.ViceOwners[i], e.ViceOwners[i] >= 0);
        r.Password = e.Password;
    }
    r.NeedPassword = e.NeedPassword ? 1 : 0;
    r.Description = e.Description;
    // Example: a MinUserClass of 0 is taken, while -1 or a class above kMemberVip keeps the stored
    // class.
    TakeIf(r.MinUserClass, e.MinUserClass, e.MinUserClass >= 0 && e.MinUserClass <= kMemberVip);
    TakeIf(r.MinBalance, e.MinBalance, e.MinBalance >= 0);
    // No speed chosen goes out as 0: the stored pacing stays.
    TakeIf(r.GiftPacingMs, e.GiftPacingMs, e.GiftPacingMs >= 30 && e.GiftPacingMs <= 200);
    // Example: a step of 10 is taken, while 0 or 51 keeps the stored step.
    TakeIf(r.GiftPacingStep, e.GiftPacingStep, e.GiftPacingStep >= 1 && e.GiftPacingStep <= 50);
    TakeIf(r.PublicChatBar, e.PublicChatBar, e.PublicChatBar >= 0 && e.PublicChatBar <= 2);
    TakeIf(r.PrivateChatBar, e.PrivateChatBar, e.PrivateChatBar >= 0 && e.PrivateChatBar <= 2);
    // Any non-zero flag is stored as 1, so the record only ever holds 0 or 1.
    r.NoRegisteredOnMic = e.NoRegisteredOnMic ? 1 : 0;
    r.AutoQueueOff = e.AutoQueueOff ? 1 : 0;
    // The queue mic is checked against the stored mic count, which the editor cannot change.
    TakeIf(r.AutoQueueMic, e.AutoQueueMic, e.AutoQueueMic < stored.MicCount);
    TakeIf(r.AutoQueueMinutes, e.AutoQueueMinutes, e.AutoQueueMinutes >= 1 && e.AutoQueueMinutes <= 1440);
    // Link captions, link targets and welcome texts are taken whole, with no check.
    r.LinkCaptions = e.LinkCaptions;
    r.LinkTargets = e.LinkTargets;
    r.WelcomeTexts = e.WelcomeTexts;
    TakeIf(r.RegisteredChatWaitS, e.RegisteredChatWaitS, e.RegisteredChatWaitS >= 0 && e.RegisteredChatWaitS <= 60);
    r.WelcomeStyle = e.WelcomeStyle;
    return r;
}

void SettingsService::Query(const Inbound& in) {
    auto r = ReadRequest<RoomSettingsQuery>(rooms_, in, "settings query");
    if (!r) return;
    // The answer goes only to the sender, and only when the sender holds the settings right.
    if (!HasRight(r->From.Record.RightLevel, right::kRoomSettings))
        return rooms_.Drop(in, "settings query without the right");
    RoomSettingsAnswer a;
    a.Room = r->Room.Info();
    rooms_.Send(r->From, Encode(a));
}

void SettingsService::Save(const Inbound& in) {
    auto r = ReadRequest<RoomSettingsSave>(rooms_, in, "settings save");
    if (!r) return;
    const TUserInfoUserMng& u = r->From.Record;
    if (!HasRight(u.RightLevel, right::kRoomSettings)) return rooms_.Drop(in, "settings save without the right");
    // A record naming another room is refused, so a settings window cannot overwrite a different
    // room's row.
    if (r->Msg.Room.RoomID != r->Room.Id()) return rooms_.Drop(in, "settings save for another room");
    RoomRow row = r->Room.Row();
    // Whether owners, room kind and password may change follows from the editor's user type and
    // manager level.
    row.Info = Merge(row.Info, r->Msg.Room, MayEditOwnership(u.UserType, u.ManagerLevel));
    rooms_.SaveRecord(row);
    rooms_.Log().Line("settings: room " + std::to_string(row.Info.RoomID) + " changed by " + std::to_string(u.UserID));

    // Everybody gets the new record; the password only those who may see it.
    RoomInfoChanged changed;
    changed.Room = r->Room.Info();
    // The full record is encoded before the password is cleared; swapping these two steps would
    // send the empty password to everyone.
    const auto with_password = Encode(changed);
    changed.Room.Password.clear();
    const auto without_password = Encode(changed);
    // Each member gets one of the two ready encodings, chosen by that member's own settings right.
    for (const auto& [id, m] : r->Room.Members())
        rooms_.Send(m, HasRight(m.Record.RightLevel, right::kRoomSettings) ? with_password : without_password);
}

void SettingsService::Notice(const Inbound& in) {
    auto r = ReadRequest<RoomNoticeRequest>(rooms_, in, "room notice");
    if (!r) return;
    const TUserInfoUserMng& u = r->From.Record;
    if (!HasRight(u.RightLevel, right::kRoomNotices)) return rooms_.Drop(in, "room notice without the right");
    // A blank notice is dropped before any broadcast is built.
    if (IsBlank(r->Msg.Text)) return rooms_.Drop(in, "empty room notice");
    // The server's own record names the poster, not the request.
    RoomNoticeBroadcast b;
    b.PosterID = u.UserID;
    b.PosterNick = u.NickName;
    b.Text = r->Msg.Text;
    rooms_.Broadcast(r->Room, 0, Encode(b));
}

} // namespace kel::server
