/*
 * Turns loudspeaker data into lines on a screen document. Describe works out the prefix, the room
 * link and the background file. ShowLabaLine and AddLaba append the line and report the background
 * through OnBackground. LinkClicked sends clicks on other rooms' links to ClickInRoom. SetupPanel
 * gives the room, folder and currency these steps use.
 */
#include "features/laba/LabaDisplay.h"

#include <charconv>

namespace kel {

namespace {

constexpr std::string_view kRoomLink = "RoomID:";

} // namespace

std::string LabaPrefix(int32_t user_id, std::string_view nick, std::string_view currency) {
    if (user_id == kOfficialSender) return "官方公告：";
    if (user_id == kCurrencySender) return BroadcastPrefix(currency);
    // Member 123 with nick "abc" gets "abc(123):".
    return std::string(nick) + "(" + std::to_string(user_id) + "):";
}

std::string BroadcastPrefix(std::string_view currency) {
    // With no currency name there is no prefix at all.
    return currency.empty() ? std::string() : "【" + std::string(currency) + "】:";
}

std::optional<int32_t> RoomOfLink(std::string_view target) {
    if (target.substr(0, kRoomLink.size()) != kRoomLink) return std::nullopt;
    const std::string_view digits = target.substr(kRoomLink.size());
    // "RoomID:42" gives 42. A missing number, a sign such as "RoomID:-3", trailing text such as
    // "12x", zero, or a number that overflows int32 all give nothing.
    if (digits.empty() || digits.front() < '0' || digits.front() > '9') return std::nullopt;
    int32_t room = 0;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), room);
    if (ec != std::errc() || end != digits.data() + digits.size() || room <= 0) return std::nullopt;
    return room;
}

TLabaDisplay::TLabaDisplay(IScreenDocument& doc) : screen_(doc, lines_), doc_(doc) {}

void TLabaDisplay::SetupPanel(int32_t room_id, const std::string& resource_path, const std::string& currency,
                              const std::string& back_image) {
    room_id_ = room_id;
    lines_.ResourcePath = resource_path;
    currency_ = currency;
    SetBackground(back_image);
}

void TLabaDisplay::SetBackground(const std::string& path) {
    background_ = path;
    if (OnBackground) OnBackground(path);
}

void TLabaDisplay::AddLaba(const LabaBroadcast& m) {
    const LabaSettings& s = m.Settings;
    ShowLabaLine(s.FontColor, m.UserID, false, m.LinkTarget, m.LinkCaption, m.Text, m.NickName, s.BackIndex, s.Kind,
                 s.RoomID);
}

LabaLine TLabaDisplay::Describe(int32_t user_id, const std::string& link_target, const std::string& link_caption,
                                const std::string& nick, int back_index, int32_t room_id) const {
    LabaLine l;
    l.Prefix = LabaPrefix(user_id, nick, currency_);
    std::string target = link_target;
    l.Caption = link_caption;
    // A member's line that has no link of its own gets its room's link. For room 42 that is the
    // caption "[42房间]" and the target "RoomID:42". Official and currency lines never get one.
    if (user_id != kOfficialSender && user_id != kCurrencySender && l.Caption.empty() && target.empty() &&
        room_id != 0) {
        l.Caption = "[" + std::to_string(room_id) + "房间]";
        target = std::string(kRoomLink) + std::to_string(room_id);
    }
    // Only a room link becomes a link: a sender cannot make his line open
    // a profile, a payment or anything else the screens know.
    if (RoomOfLink(target)) l.LinkKey = target;
    if (back_index > 0) {
        // Background 2 looks for <folder>Laba/LabaBk_2.gif and uses it only if FileExists is set
        // and finds the file.
        const std::string path = lines_.ResourcePath + "Laba/LabaBk_" + std::to_string(back_index) + ".gif";
        if (lines_.FileExists && lines_.FileExists(path)) l.Background = path;
    }
    return l;
}

void TLabaDisplay::ShowLabaLine(int32_t color, int32_t user_id, bool clear, const std::string& link_target,
                                const std::string& link_caption, const std::string& text, const std::string& nick,
                                int back_index, int kind, int32_t room_id) {
    const LabaLine l = Describe(user_id, link_target, link_caption, nick, back_index, room_id);
    if (clear) doc_.ClearText();
    // Each line replaces the background, so a line without one puts the page back to white.
    SetBackground(l.Background);
    screen_.AppendHTML(lines_.LabaLine(color, l.Prefix, kind, l.LinkKey, l.Caption, text));
}

void TLabaDisplay::ShowBroadcastText(const std::string& text, int32_t room_id) {
    std::string caption, key;
    if (room_id != 0) {
        caption = "本消息来自(" + std::to_string(room_id) + ")房间";
        key = std::string(kRoomLink) + std::to_string(room_id);
        // Only a room number that RoomOfLink accepts keeps the link; otherwise the caption stays
        // as plain text.
        if (!RoomOfLink(key)) key.clear();
    }
    screen_.AppendHTML(lines_.BroadcastLine(BroadcastPrefix(currency_), text, key, caption));
}

bool TLabaDisplay::LinkClicked(std::string_view href) {
    const LinkTarget t = ParseLink(href);
    // Any room link counts as handled and returns true, even a click on the panel's own room,
    // which raises nothing.
    if (t.kind != LinkTarget::RoomID) return false;
    if (t.value != room_id_ && t.value > 0 && ClickInRoom) {
        bool cancel = false;
        ClickInRoom(t.value, cancel);
    }
    return true;
}

} // namespace kel
