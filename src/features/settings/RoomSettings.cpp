/*
 * Connects the room session to the settings view for room settings and notices. The constructor
 * claims three incoming message kinds under the owner name "settings". The open, save and post
 * calls send requests stamped with the session's current header. Decoded records are stored in the
 * session before the view is told, so the view reads the record the session holds. A message that
 * fails to decode is dropped without a word.
 */
#include "features/settings/RoomSettings.h"

#include <cctype>

#include "config/Rights.h"
#include "features/settings/WelcomeStyle.h"
#include "foundation/kelUtils.h"
#include "protocol/LayoutSupport.h"
#include "protocol/RoomSettingsMessages.h"
#include "protocol/SystemLines.h"

namespace kel {

namespace {

// Strips whitespace at both ends. The cast keeps UTF-8 bytes above 0x7F from reaching isspace as
// negative values.
std::string Trim(const std::string& s) {
    size_t b = 0, e = s.size();
    while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
    return s.substr(b, e - b);
}

} // namespace

TRoomSettings::TRoomSettings(IRoomSession& room, ISettingsView& view) : room_(room), view_(view) {
    room.Own(cmd::kRoomSettings, "settings", [this](const IRoomSession::Block& m) { OnSettings(m); });
    room.Own(cmd::kRoomSettingsChanged, "settings", [this](const IRoomSession::Block& m) { OnInfoChanged(m); });
    room.Own(cmd::kRoomNoticeBroadcast, "settings", [this](const IRoomSession::Block& m) { OnNotice(m); });
}

void TRoomSettings::OpenSettings() {
    // Without the right no request is sent; only a private warning line appears.
    if (!HasRight(room_.RightLevel(), right::kRoomSettings))
        return room_.SystemLine(TScreen::Private, sl_Warning, "【系统】:", kNoSettingsRightText);
    RoomSettingsQuery q;
    q.Head = room_.Header();
    room_.SendRoomMessage(Encode(q));
}

void TRoomSettings::SaveSettings(const TRoomInfo& edited) {
    RoomSettingsSave s;
    s.Head = room_.Header();
    s.Room = edited;
    room_.SendRoomMessage(Encode(s));
}

void TRoomSettings::PreviewWelcome(const std::string& style, const std::string& text) {
    view_.PreviewHtml(WelcomePreviewHtml(style, text));
}

void TRoomSettings::OpenNotice() {
    if (!HasRight(room_.RightLevel(), right::kRoomNotices))
        return room_.SystemLine(TScreen::Private, sl_Warning, "【系统】:", kNoNoticeRightText);
    view_.ShowNoticeWindow();
}

void TRoomSettings::PostNotice(int, const std::string& text) {
    RoomNoticeRequest n;
    n.Text = Trim(text);
    // A notice of only blanks trims to empty and is dropped before any header is built.
    if (n.Text.empty()) return;
    n.Head = room_.Header();
    n.NickName = room_.MyNick();
    room_.SendRoomMessage(Encode(n));
}

void TRoomSettings::OnSettings(const IRoomSession::Block& m) {
    auto a = Decode<RoomSettingsAnswer>(m);
    if (!a) return;
    TRoomInfo& r = a->Room;
    // Each of these four displayed fields loses its markup and anything from its first CR LF on
    // before the record is stored.
    r.RoomName = StripTagsFirstLine(r.RoomName);
    r.Description = StripTagsFirstLine(r.Description);
    r.ShortText = StripTagsFirstLine(r.ShortText);
    r.WelcomeStyle = StripTagsFirstLine(r.WelcomeStyle);
    room_.SetRoomInfo(r);
    view_.RoomInfoApplied(r);
    view_.ShowRoomSettings(r, room_.UserType(), room_.ManagerLevel());
}

void TRoomSettings::OnInfoChanged(const IRoomSession::Block& m) {
    auto c = Decode<RoomInfoChanged>(m);
    if (!c) return;
    TRoomInfo& r = c->Room;
    // Here only the description is cleaned; the other fields are stored as received.
    r.Description = StripTagsFirstLine(r.Description);
    room_.SetRoomInfo(r);
    view_.RoomInfoApplied(r);
    room_.SystemLine(TScreen::Public, sl_Notice, "【系统提示】:", kRoomInfoChangedText);
}

void TRoomSettings::OnNotice(const IRoomSession::Block& m) {
    auto n = Decode<RoomNoticeBroadcast>(m);
    if (!n) return;
    // The poster's nickname loses its angle brackets and everything from its first CR LF. The
    // notice text is passed on as it arrived.
    view_.NoticeLine(n->Text, n->PosterID, CleanNickname(n->PosterNick));
}

} // namespace kel
