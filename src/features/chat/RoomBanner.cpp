/*
 * Turns gift records into the banner's HTML row and builds the loudspeaker texts. BuildBannerHtml
 * sorts a copy newest first and drops records whose gift is not in the catalogue. For each
 * remaining record it writes a picture cell, a red headline cell with an optional message and a
 * short time, and an empty spacer cell 100 wide. GiftBroadcastText and GameWinText build plain
 * strings, writing numbers with std::to_string.
 */
#include "features/chat/RoomBanner.h"

#include <algorithm>

namespace kel {
namespace {

// Strips spaces, tabs, CR and LF from both ends. An all-whitespace string becomes empty, and "  x
// " becomes "x".
std::string Trim(const std::string& s) {
    size_t b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos) return {};
    return s.substr(b, s.find_last_not_of(" \t\r\n") - b + 1);
}

std::string N(int64_t v) { return std::to_string(v); }

} // namespace

void SortLuxuryGifts(std::vector<TGiftEvent>& gifts) {
    std::stable_sort(gifts.begin(), gifts.end(),
                     [](const TGiftEvent& a, const TGiftEvent& b) { return a.Time > b.Time; });
}

std::string BuildBannerHtml(const std::vector<TGiftEvent>& gifts, const TLineBuilder& lines) {
    // A copy is sorted so the caller's list keeps its own order.
    std::vector<TGiftEvent> sorted = gifts;
    SortLuxuryGifts(sorted);
    std::string cells;
    for (const auto& g : sorted) {
        // With no gift catalogue in `lines`, every record is skipped and the result is an empty
        // table row.
        const TGiftInfo* gift = lines.Gifts ? lines.Gifts->FindGift(g.GiftID) : nullptr;
        if (!gift) continue;
        std::string picture = lines.GiftPicture(*gift);
        Html head = lines.Text(g.GiverNick + "(" + N(g.GiverID) + ")给" + g.ReceiverNick + "(" + N(g.ReceiverID) +
                               ")送" + N(g.Count) + "个 " + Trim(g.GiftName));
        cells += "<td>" + lines.Image(picture).str() +
                 "</td><td nowrap><font style=\"font-size:14pt;\" face=Verdana color=#ff0000>" + head.str() +
                 "</font>";
        // A message made only of whitespace adds nothing.
        if (!Trim(g.Message).empty())
            cells += " 并对" + lines.Text(g.ReceiverNick).str() + "说: <font style=\"font-weight:700; color:red;\">" +
                     lines.Text(g.Message).str() + "</font>";
        // The time is HTML-escaped here, while the names and message above go through lines.Text.
        cells += "<font style=\"font-size:9pt;\">(" + HtmlEscape(FormatShortDayTime(g.Time)) +
                 ")</font></td><td width=100></td>";
    }
    return "<table><tr>" + cells + "</tr></table>";
}

std::optional<std::string> GiftBroadcastText(const GiftBroadcast& m, const TGift& gifts) {
    const TGiftInfo* gift = gifts.FindGift(m.GiftID);
    if (!gift) return std::nullopt;
    const std::string giver = N(m.GiverID) + "(" + m.GiverNick + ")";
    const std::string receiver = N(m.ReceiverID) + "(" + m.ReceiverNick + ")";
    // One gift, matched by its exact catalogue name, gets its own wording instead of the usual
    // thank-you text.
    if (gift->name == "板砖")
        return giver + "在" + N(m.RoomID) + "房间给" + receiver + "砸给" + N(m.Count) + "个" + gift->name + ", 请" +
               N(m.GiverID) + "手下留情啊！";
    return giver + "在" + N(m.RoomID) + "房间给" + receiver + "赠送" + N(m.Count) + "个" + gift->name + ", 感谢" +
           N(m.GiverID) + "的支持！";
}

std::string GameWinText(const GameWin& m) {
    const std::string who = N(m.UserID) + "(" + m.NickName + ")玩" + m.GameName;
    // One game, matched by name, also reports the match number and match name.
    if (m.GameName == "星河宝盒")
        return who + "游戏第" + N(m.MatchNo) + "场(" + m.MatchName + ")中了" + N(m.Coins / 10000) + "万金币，恭喜恭喜！";
    return who + "游戏中了" + N(m.Coins / 10000) + "万金币，恭喜恭喜！";
}

} // namespace kel
