/*
 * Decides whether the own user's chat, fun phrases and dice throws may go out, how received chat
 * is routed, and builds the fixed texts around them. TChatRules keeps the user, the room values
 * and three tick clocks, and InitRoom must run first. Each Check call then either returns a
 * refusal or wait text and leaves its clock alone, or restarts its clock and returns nothing. The
 * free functions hold no state.
 */
#include "features/chat/ChatRules.h"

#include "protocol/ChatBars.h"
#include "protocol/UserKinds.h"

namespace kel {
namespace {

constexpr uint32_t kFunPhraseGapMs = 2000;
constexpr uint32_t kDiceGapMs = 5000;

// Reports whole seconds left, each term cut by integer division: with a 2000 ms gap and 700 ms
// elapsed it gives 2 - 0 = 2, and with 1500 ms it gives 2 - 1 = 1. A refused call leaves `last` as
// it was, so the wait counts from the last accepted send.
std::optional<std::string> Gap(Tick& last, uint32_t gap_ms, const char* head) {
    Tick now = GetTickCount();
    uint32_t elapsed = TickElapsed(now, last);
    if (elapsed < gap_ms)
        return std::string(head) + std::to_string(gap_ms / 1000 - elapsed / 1000) + "秒。";
    last = now;
    return std::nullopt;
}

} // namespace

// Unpack the user record into the overloads that take type and manager level.
bool IsNotGuest(const ChatUser& u) { return kel::IsNotGuest(u.UserType, u.ManagerLevel); }
bool IsMemberOrManager(const ChatUser& u) { return kel::IsMemberOrManager(u.UserType, u.ManagerLevel); }

void TChatRules::InitRoom(const ChatUser& user, const ChatRoomRules& room) {
    user_ = user;
    room_ = room;
    // All three clocks start at entry, so a fun phrase or a throw right after entering already has
    // to wait out its gap.
    last_chat_ = last_fun_ = last_dice_ = GetTickCount();
}

std::optional<std::string> TChatRules::CheckChat(bool whisper) {
    // Users that IsPlainUser rejects skip both the bars and the wait, and their chat clock is not
    // restarted.
    if (!IsPlainUser(user_.UserType, user_.ManagerLevel)) return std::nullopt;
    const int32_t bar = whisper ? room_.PrivateChatBar : room_.PublicChatBar;
    switch (ChatBarFor(user_.UserType, user_.ManagerLevel, bar)) {
    case ChatBarred::Registered:
        return std::string(whisper ? "本房间不允许注册用户私聊！您所发送的信息未发出！"
                                   : "本房间不允许注册用户公聊！您所发送的信息未发出！");
    case ChatBarred::Guest:
        return std::string(whisper ? "本房间不允许游客私聊！您所发送的信息未发出！"
                                   : "本房间不允许游客公聊！您所发送的信息未发出！");
    case ChatBarred::No: break;
    }
    Tick now = GetTickCount();
    // Example: with RegisteredWaitS 3, a message 2500 ms after the last accepted one is refused,
    // and the clock keeps its old start.
    if (IsPlainRegistered(user_.UserType, user_.ManagerLevel) && room_.RegisteredWaitS > 0 &&
        TickElapsed(now, last_chat_) < static_cast<uint32_t>(room_.RegisteredWaitS) * 1000u)
        return std::string("注册用户的公聊间隔时间还没有到！您所发送的信息未发出！");
    last_chat_ = now;
    return std::nullopt;
}

std::optional<std::string> TChatRules::CheckFunPhrase() {
    return Gap(last_fun_, kFunPhraseGapMs, "发送系统语言时间间隔为2秒，现在还有");
}

std::optional<std::string> TChatRules::CheckDice() {
    return Gap(last_dice_, kDiceGapMs, "骰子时间间隔为5秒，现在还有");
}

ChatRoute RouteBroadcast(int32_t from, int32_t to, bool whisper, int32_t self, bool sender_blocked) {
    // Order matters. Blocked and own messages are dropped first, so a message from oneself to
    // oneself is dropped. The addressee test comes before the whisper test, so a whisper to
    // oneself is shown as private.
    if (sender_blocked || from == self) return ChatRoute::Drop;
    if (to == self) return ChatRoute::Private;
    if (!whisper) return ChatRoute::Public;
    return ChatRoute::Drop;
}

ChatRoute RoutePrivate(int32_t from, int32_t to, int32_t self, bool sender_blocked) {
    if (sender_blocked || from == self || to != self) return ChatRoute::Drop;
    return ChatRoute::Private;
}

AutoReplyAction DecideAutoReply(const std::string& auto_reply, int32_t sender, int32_t self,
                                bool received_was_auto_reply) {
    if (auto_reply.empty() || sender == self) return AutoReplyAction::None;
    // A received auto reply only brings the notice, so two users with auto reply set do not answer
    // each other in a loop.
    return received_was_auto_reply ? AutoReplyAction::Notice : AutoReplyAction::Send;
}

std::string ChatRefusalText(int32_t reason) {
    switch (reason) {
    case 1: return "用户等级小于本房间公聊最低用户等级,请升级会员！";
    case 2: return "用户等级小于本房间私聊最低用户等级,请升级会员！";
    case 3: return "巡管号码禁止聊天！";
    default: return {};
    }
}

std::optional<std::string> FunPhraseAnswerText(int32_t result) {
    if (result <= 0) return std::nullopt;
    if (result == 1) return std::string("不能对自己发送趣语");
    if (result == 2) return std::string("接受趣语用户已经退出房间，发送失败");
    // Results above 2 give an empty text rather than nothing.
    return std::string();
}

std::string DiceText(const std::string& nick, int32_t user_id) {
    std::string head = "★系统提示★:" + nick;
    // At most 44 characters before the number.
    size_t chars = 0, i = 0;
    // Counts characters by their UTF-8 lead byte and stops once 44 are taken, so i ends on a
    // character boundary and the nickname is never cut inside a character.
    while (i < head.size() && chars < 44) {
        unsigned char c = static_cast<unsigned char>(head[i]);
        size_t n = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
        i += n;
        ++chars;
    }
    return head.substr(0, i) + "(" + std::to_string(user_id) + ") 掷出骰子";
}

std::string RoomLinkUrl(const std::string& host, int32_t room_id, int32_t server_group) {
    // Group 3 (and any other) uses the third room port's default.
    const char* port = server_group == 1 ? "20011" : server_group == 2 ? "20022" : "20033";
    return "http://" + host + "/kelvo_web_/index.htm?RoomID=" + std::to_string(room_id) + "&vpport=" + port;
}

int32_t FlowerGroup(unsigned pick) {
    static constexpr int32_t kGroups[4] = {1100, 1200, 2100, 2200};
    // The modulo makes any pick valid: pick 5 gives index 1, which is group 1200.
    return kGroups[pick % 4];
}

} // namespace kel
