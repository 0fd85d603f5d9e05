/*
 * Carries out the chat area's work for a room window. It keeps the target list with its selected
 * index and whisper flag, builds chat, fun-phrase and dice requests once the chat rules allow
 * them, and turns each chat code given to HandleMessage into a line on the public screen or the
 * private one. A sent chat goes through echo, rule check, cut and encode, in that order. Received
 * private chat can start the automatic reply through AfterPrivate. InitRoom must run first,
 * because routing, echo and auto-reply all compare against the own user number held in self_.
 */
#include "features/chat/ChatArea.h"

#include "foundation/kelUtils.h"
#include "protocol/LayoutSupport.h"
#include "features/chat/ChatText.h"

namespace kel {
namespace {

// Prefixes for system lines: kSystemWide differs from kSystem only in its full-width colon;
// refusals of sent chat use kSystem, fun-phrase waits and answers use kSystemWide.
constexpr const char* kSystemTip = "【系统提示】:";
constexpr const char* kSystem = "【系统】:";
constexpr const char* kSystemWide = "【系统】：";

} // namespace

TChatArea::TChatArea(IChatRoom& room, IScreenDocument& public_doc, IScreenDocument& lower_doc, TLineBuilder& lines,
                     const TLanguageRes* language)
    : room_(room), lines_(lines), language_(language), public_(public_doc, lines), lower_(lower_doc, lines) {
    // Item 0 is everybody; RemoveTarget starts at index 1, so this entry always stays and
    // TargetID() always has an entry to read.
    targets_.push_back({0, "大家"});
    LocalTime = LocalClockText;
    for (TChatScreen* s : {&public_, &lower_}) {
        s->MaxLines = 200;
        s->KeepChars = 300;
        s->LinesAfterTrim = 30;
    }
}

// The own number goes to both screens and to the line builder as well, so that GiftLine can show
// an anonymous gift's giver to the giver and the receiver.
void TChatArea::InitRoom(const ChatSelf& self) {
    self_ = self;
    public_.MyUserID = lower_.MyUserID = self.UserID;
    lines_.MyUserID = self.UserID;
    rules_.InitRoom(self.User, self.Rules);
}

// ---- Targets

void TChatArea::SelectTargetIndex(size_t index) {
    // An index past the end changes nothing and fires no callback.
    if (index >= targets_.size()) return;
    target_index_ = index;
    // Keeps the rule that whisper_ is only set while a real user is the target: choosing everybody
    // clears it.
    if (!WhisperEnabled()) whisper_ = false;
    if (OnTargetsChanged) OnTargetsChanged();
}

void TChatArea::SelectTarget(int32_t user_id, const std::string& nick) {
    size_t i = 0;
    while (i < targets_.size() && targets_[i].UserID != user_id) ++i;
    // An unknown user is appended with the given nickname and selected, e.g. targets [0, 5] plus
    // SelectTarget(7, "B") gives [0, 5, 7] with index 2; a known user keeps its stored nickname.
    if (i == targets_.size()) targets_.push_back({user_id, nick});
    SelectTargetIndex(i);
}

void TChatArea::RemoveTarget(int32_t user_id) {
    for (size_t i = 1; i < targets_.size(); ++i) {
        if (targets_[i].UserID != user_id) continue;
        // Removing the selected item falls back to everybody; removing one before it shifts the
        // index down, e.g. targets [0, 5, 7] with 7 selected at index 2, after RemoveTarget(5)
        // index 1 still points at 7.
        if (target_index_ == i) target_index_ = 0;
        else if (target_index_ > i) --target_index_;
        targets_.erase(targets_.begin() + static_cast<long>(i));
        if (!WhisperEnabled()) whisper_ = false;
        if (OnTargetsChanged) OnTargetsChanged();
        return;
    }
}

std::string TChatArea::UserInfoName(int32_t user_id) const {
    // The directory comes first, then the target box; an id found in neither gives an empty name.
    if (user_id == 0) return "大家";
    if (auto n = room_.NickNameOf(user_id)) return *n;
    for (const auto& t : targets_)
        if (t.UserID == user_id) return t.NickName;
    return {};
}

bool TChatArea::UserLinkClicked(int32_t user_id) {
    // The own link and -1 leave the target unchanged; 0 selects everybody but returns false, so no
    // user menu opens for it.
    if (user_id == -1 || user_id == self_.UserID) return false;
    SelectTarget(user_id, UserInfoName(user_id));
    return user_id != 0;
}

// ---- Sending

bool TChatArea::Send(const std::string& chat, const ChatFont& font) {
    // Empty text sends nothing and does not store the font.
    if (chat.empty()) return false;
    font_ = font;
    // Whisper only counts while the target number is positive, even if whisper_ is still set.
    const bool whisper = whisper_ && TargetID() > 0;
    SendChecked(chat, font, TargetID(), TargetNick(), whisper, false);
    return true;
}

void TChatArea::SendChecked(const std::string& chat, const ChatFont& font, int32_t to, const std::string& to_nick,
                            bool whisper, bool auto_reply) {
    // 3D emoticons cost nothing from this client; in partner rooms the
    // answer stays as given.
    const bool allow_3d = self_.RoomKind == 8 ? true : self_.Coins >= 0;
    // Empty when the target is not in the directory, which covers everybody (0) unless the
    // directory lists it.
    const std::string image_to = room_.LevelNameOf(to).value_or(std::string());
    // The own record, and with it the own level picture, arrives with the
    // user list after entering; until then the hall's value stands.
    const std::string image_from = room_.LevelNameOf(self_.UserID).value_or(self_.LevelName);

    // The echo comes first: a refused message stays on the screen with the
    // refusal under it.
    ChatLineValues echo;
    echo.FromID = self_.UserID;
    echo.FromNick = self_.NickName;
    echo.ToID = to;
    echo.ToNick = to_nick;
    echo.FromLevel = image_from;
    echo.ToLevel = image_to;
    // Taken once and reused for the request, so the echo and the sent message carry the same time.
    echo.TimeText = LocalTime();
    echo.Allow3D = allow_3d;
    echo.Text = chat;
    echo.FontStyles = font.Styles;
    echo.FontColor = font.Color;
    echo.FontSize = font.Size;
    echo.FontName = font.Name;
    echo.Whisper = whisper;
    PrivateScreen().ChatLine(echo);

    // A refusal ends the send here, after the echo, so nothing goes to the room.
    if (auto refusal = rules_.CheckChat(whisper)) {
        PrivateScreen().SystemLine(3, kSystemTip, *refusal);
        return;
    }
    // When the text is too long the box is shown and the cut text is still sent; the echo above
    // keeps the full text.
    CutResult cut = CutChatText(chat, kMaxChatText);
    if (cut.cut) room_.ShowMessageBox(kTooLongText);

    ChatRequest m;
    m.Head = room_.RequestHeader();
    m.ToUserID = to;
    m.ToNick = to_nick;
    m.ImageFrom = image_from;
    m.ImageTo = image_to;
    m.TimeText = echo.TimeText;
    m.Whisper = whisper;
    m.AutoReply = auto_reply;
    m.TotalPrice = 0;
    m.FontName = font.Name;
    m.FontSize = font.Size;
    m.FontColor = font.Color;
    m.FontStyles = font.Styles;
    m.Text = cut.text;
    room_.SendRoomMessage(Encode(m));
}

void TChatArea::FunPhrase(int32_t target, const std::string& target_nick, int32_t phrase) {
    // A wait refusal goes to the private screen and sends nothing.
    if (auto wait = rules_.CheckFunPhrase()) {
        PrivateScreen().SystemLine(2, kSystemWide, *wait);
        return;
    }
    FunPhraseRequest m;
    m.Head = room_.RequestHeader();
    m.ToUserID = target;
    m.Phrase = phrase;
    // Registered first: the answer may be handled before the send returns.
    room_.AddPending(FunPhraseRequest::kCode, target);
    room_.SendRoomMessage(Encode(m));
}

void TChatArea::Flower(unsigned pick) {
    // Without language resources phrase 0 is sent.
    int32_t phrase = language_ ? language_->GetTag(FlowerGroup(pick), TargetNick()) : 0;
    FunPhrase(TargetID(), TargetNick(), phrase);
}

void TChatArea::Dice() {
    // Unlike the chat refusals, a dice wait is shown on the public screen.
    if (auto wait = rules_.CheckDice()) {
        public_.SystemLine(2, "★系统提示★:", *wait);
        return;
    }
    // The dice request copies single header fields and adds the own nickname instead of taking the
    // whole header.
    RoomRequestHeader h = room_.RequestHeader();
    DiceRequest m;
    m.UserID = h.UserID;
    m.RoomID = h.RoomID;
    m.RoomTicket = h.RoomTicket;
    m.NickName = self_.NickName;
    room_.SendRoomMessage(Encode(m));
}

bool TChatArea::RequireNotGuest(const std::string& refusal) {
    if (IsNotGuest(self_.User)) return true;
    PrivateScreen().SystemLine(3, "【系统提示】", refusal);
    return false;
}

bool TChatArea::RequireMemberOrManager() {
    if (IsMemberOrManager(self_.User)) return true;
    PrivateScreen().SystemLine(3, "【系统提示】", kMemberOnlyText);
    return false;
}

// ---- Receiving

ChatLineValues TChatArea::LineOf(const ChatDelivery& d) const {
    // Shared by broadcast, private chat and fun phrases; only the two nicknames are cleaned, every
    // other field is copied as received.
    ChatLineValues v;
    v.FromID = d.FromUserID;
    v.FromNick = CleanNickname(d.FromNick);
    v.ToID = d.ToUserID;
    v.ToNick = CleanNickname(d.ToNick);
    v.FromLevel = d.FromLevel;
    v.ToLevel = d.ToLevel;
    v.TimeText = d.TimeText;
    v.Allow3D = d.Show3D;
    v.Text = d.Text;
    v.FontStyles = d.FontStyles;
    v.FontColor = d.FontColor;
    v.FontSize = d.FontSize;
    v.FontName = d.FontName;
    v.Whisper = d.Whisper;
    return v;
}

// Private lines also run the auto-reply decision and flash the window when it lacks focus.
void TChatArea::ShowPrivate(const ChatDelivery& d) {
    ChatLineValues v = LineOf(d);
    PrivateScreen().ChatLine(v);
    AfterPrivate(v.FromID, v.FromNick, d.AutoReply);
    if (!room_.HasFocus()) room_.FlashWindow();
}

void TChatArea::AfterPrivate(int32_t sender, const std::string& sender_nick, bool was_auto_reply) {
    // DecideAutoReply gets the reply text, the sender, the own number and whether the incoming
    // line was itself an automatic reply.
    switch (DecideAutoReply(AutoReply, sender, self_.UserID, was_auto_reply)) {
    case AutoReplyAction::None: break;
    case AutoReplyAction::Notice: PrivateScreen().Notice(1, kBothAutoReplyText); break;
    case AutoReplyAction::Send: {
        // The reply goes straight to the sender, not to the selected target, in the font last used
        // to send, and is marked as an automatic reply in the request; text that cleans down to
        // nothing sends nothing.
        std::string text = CleanNickname(AutoReply);
        if (text.empty()) break;
        const bool whisper = whisper_ && TargetID() > 0;
        SendChecked(text, font_, sender, sender_nick, whisper, true);
        break;
    }
    }
}

void TChatArea::OnFunPhraseDelivered(const FunPhraseDelivered& m) {
    const std::string from_nick = CleanNickname(m.FromNick);
    const std::string to_nick = CleanNickname(m.ToNick);
    const bool to_me = m.ToUserID == self_.UserID;
    // Phrase numbers up to this bound become ordinary chat lines with text from GetStr; larger
    // ones become action lines built from two strings.
    if (m.Phrase <= 4000) {
        ChatDelivery d;
        d.FromUserID = m.FromUserID;
        d.FromNick = from_nick;
        d.ToUserID = m.ToUserID;
        d.ToNick = to_nick;
        d.FromLevel = m.FromLevel;
        d.ToLevel = m.ToLevel;
        d.TimeText = LocalTime();
        // A negative size makes FontOpen write no font size, so the line keeps the screen's size.
        d.FontSize = -1;
        d.AutoReply = true;  // so that no automatic reply answers a phrase
        d.Text = language_ ? language_->GetStr(m.Phrase) : std::string();
        // A phrase to me goes through ShowPrivate (flash and auto-reply check); any other goes to
        // the public screen.
        if (to_me)
            ShowPrivate(d);
        else
            public_.ChatLine(LineOf(d));
        return;
    }
    // Without language resources both strings are empty, and ActionLine then builds its one-user
    // form.
    auto [first, second] = language_ ? language_->GetInterestingStrs(m.Phrase) : std::pair<std::string, std::string>();
    std::string line = lines_.ActionLine(m.FromUserID, from_nick, m.FromLevel, m.ToUserID, to_nick, m.ToLevel,
                                         first, second);
    // Action lines to me are flashed like private chat but never run the auto-reply check.
    if (to_me) {
        PrivateScreen().AppendHTML(line);
        if (!room_.HasFocus()) room_.FlashWindow();
    } else {
        public_.AppendHTML(line);
    }
}

const std::vector<int32_t>& TChatArea::Codes() {
    // Built once; these are exactly the codes the switch in HandleMessage handles.
    static const std::vector<int32_t> codes = {ChatBroadcast::kCode,      PrivateChatMessage::kCode, ChatRefused::kCode,
                                               FunPhraseAnswer::kCode,    FunPhraseDelivered::kCode, DiceResult::kCode,
                                               SystemAnnouncement::kCode};
    return codes;
}

bool TChatArea::HandleMessage(const uint8_t* data, size_t len) {
    // Each case decodes its message; a message that does not decode returns false, just like an
    // unknown code.
    switch (MessageCode(data, len)) {
    case ChatBroadcast::kCode: {
        auto m = Decode<ChatBroadcast>(data, len);
        if (!m) return false;
        // The route uses the sender, the receiver, the whisper flag, the own number and whether
        // the sender is blocked; a dropped line still counts as handled.
        switch (RouteBroadcast(m->FromUserID, m->ToUserID, m->Whisper, self_.UserID,
                               room_.IsChatBlocked(m->FromUserID))) {
        case ChatRoute::Private: ShowPrivate(*m); break;
        case ChatRoute::Public: public_.ChatLine(LineOf(*m)); break;
        case ChatRoute::Drop: break;
        }
        return true;
    }
    case PrivateChatMessage::kCode: {
        auto m = Decode<PrivateChatMessage>(data, len);
        if (!m) return false;
        // Private chat that does not route to the private screen is consumed without a line.
        if (RoutePrivate(m->FromUserID, m->ToUserID, self_.UserID, room_.IsChatBlocked(m->FromUserID)) ==
            ChatRoute::Private)
            ShowPrivate(*m);
        return true;
    }
    case ChatRefused::kCode: {
        auto m = Decode<ChatRefused>(data, len);
        if (!m) return false;
        // A reason without text shows nothing.
        std::string text = ChatRefusalText(m->Reason);
        if (!text.empty()) public_.SystemLine(2, kSystem, text);
        return true;
    }
    case FunPhraseAnswer::kCode: {
        auto m = Decode<FunPhraseAnswer>(data, len);
        if (!m) return false;
        // Cleared under the same code and target key that FunPhrase registered before sending.
        room_.RemovePending(FunPhraseRequest::kCode, m->ToUserID);
        if (auto text = FunPhraseAnswerText(m->Result)) PrivateScreen().SystemLine(2, kSystemWide, *text);
        return true;
    }
    case FunPhraseDelivered::kCode: {
        auto m = Decode<FunPhraseDelivered>(data, len);
        if (!m) return false;
        OnFunPhraseDelivered(*m);
        return true;
    }
    case DiceResult::kCode: {
        auto m = Decode<DiceResult>(data, len);
        if (!m) return false;
        public_.AppendHTML(lines_.DiceLine(DiceText(CleanNickname(m->NickName), m->UserID), m->Die1, m->Die2));
        return true;
    }
    case SystemAnnouncement::kCode: {
        auto m = Decode<SystemAnnouncement>(data, len);
        if (!m) return false;
        PrivateScreen().AppendHTML(lines_.AnnouncementLine(m->Text));
        return true;
    }
    default: return false;
    }
}

// ---- Display operations

void TChatArea::ShowSystemMessage(int kind, int screen, const std::string& prefix, const std::string& text,
                                  const std::string& extra) {
    // Screen 1 is the public screen and any other value the private one; extra is passed on the
    // private path only.
    if (screen == 1)
        public_.SystemLine(kind, prefix, text);
    else
        PrivateScreen().SystemLine(kind, prefix, text, extra);
}

void TChatArea::ShowGiftLine(const GiftLineValues& v) {
    // A gift to me is shown even while gift lines are hidden.
    if (v.ReceiverID == self_.UserID || !HideGiftLines) public_.GiftLine(v);
}

void TChatArea::ShowGiftEvent(const TGiftEvent& e, const std::string& currency) {
    std::string line = lines_.GiftEventLine(e, currency);
    // An empty line, e.g. for a gift not in the list, is skipped.
    if (!line.empty()) PrivateScreen().AppendHTML(line);
}

// Both screens are cleared whether split view is on or off.
void TChatArea::ClearScreens() {
    public_.Clear();
    lower_.Clear();
}

} // namespace kel
