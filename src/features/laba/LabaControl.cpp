/*
 * Connects the room session to the loudspeaker view. The constructor registers three message
 * handlers with the session. Each incoming block is decoded, and if decoding fails the message is
 * dropped. It then goes to the view as a charge, a recharge prompt, a loudspeaker line or a
 * game-win line. SendLaba goes the other way and encodes one request from the composing window's
 * settings and text.
 */
#include "features/laba/LabaControl.h"

#include "features/chat/ChatText.h"
#include "features/chat/RoomBanner.h"
#include "protocol/ChatMessages.h"
#include "protocol/LayoutSupport.h"

namespace kel {

namespace {

std::string Trim(const std::string& s) {
    const size_t b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos) return {};
    // Text made only of whitespace becomes empty, and everything else loses its leading and
    // trailing spaces, tabs and line breaks.
    return s.substr(b, s.find_last_not_of(" \t\r\n") - b + 1);
}

} // namespace

const std::vector<int32_t>& TLabaControl::Codes() {
    static const std::vector<int32_t> codes = {cmd::kLoudspeaker, cmd::kLoudspeakerAnswer, cmd::kGameWin};
    return codes;
}

TLabaControl::TLabaControl(IRoomSession& room, ILabaView& view) : room_(room), view_(view) {
    auto bind = [this](int32_t code, void (TLabaControl::*fn)(const std::vector<uint8_t>&)) {
        // Each code is registered under the tag "loudspeaker", and the handler calls the member
        // function that was bound to it.
        room_.Own(code, "loudspeaker", [this, fn](const IRoomSession::Block& m) { (this->*fn)(m); });
    };
    bind(cmd::kLoudspeakerAnswer, &TLabaControl::OnAnswer);
    bind(cmd::kLoudspeaker, &TLabaControl::OnLaba);
    bind(cmd::kGameWin, &TLabaControl::OnGameWin);
}

void TLabaControl::SendLaba(LabaSettings settings, const std::string& text) {
    SendLabaRequest r;
    r.Head = room_.Header();
    r.NickName = room_.MyNick();
    // The sender number always comes from the session, whatever the caller put in the settings.
    settings.UserID = room_.MyUserID();
    r.Settings = settings;
    // Cut where a token or "<BR>" stays whole rather than in the layout.
    r.Text = CutChatText(Trim(text), kMaxLabaText).text;
    room_.SendRoomMessage(Encode(r));
}

void TLabaControl::OnAnswer(const std::vector<uint8_t>& m) {
    auto a = Decode<LabaAnswer>(m);
    if (!a) return;
    // Only a charge for the own user updates the balance. Result values other than kDone and
    // kNoCoins do nothing.
    if (a->Result == LabaAnswer::kDone && a->UserID == room_.MyUserID()) view_.LabaCharged(a->Coins);
    else if (a->Result == LabaAnswer::kNoCoins) view_.ShowRecharge(kLabaRechargeCaption);
}

void TLabaControl::OnLaba(const std::vector<uint8_t>& m) {
    // While loudspeakers are blocked, the message is not even decoded.
    if (view_.LabaBlocked()) return;
    if (auto l = Decode<LabaBroadcast>(m)) view_.ShowLaba(*l);
}

void TLabaControl::OnGameWin(const std::vector<uint8_t>& m) {
    // Room 0 means the game-win line gets no "本消息来自" room link.
    if (auto g = Decode<GameWin>(m)) view_.ShowBroadcastText(GameWinText(*g), 0);
}

} // namespace kel
