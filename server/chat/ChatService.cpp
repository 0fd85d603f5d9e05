/*
 * Handles three client requests on the room server (chat lines, fun phrases and dice) and gives
 * operators two calls: a chat ban per stay and system announcements. The constructor registers
 * each request code with the dispatcher and adds a leave hook. Each request handler reads the
 * request and charges the sender's chat allowance through Paced. It then checks bans and room bars
 * and builds the outgoing message from the server's member records. The per-stay allowances live
 * in a ChatPace extension of each room, and the leave hook erases the departing user's entry.
 */
#include "chat/ChatService.h"

#include <map>

#include "core/Allowance.h"
#include "core/ServerConfig.h"
#include "core/ServerLog.h"
#include "foundation/kelUtils.h"
#include "protocol/ChatBars.h"
#include "protocol/ChatMessages.h"
#include "protocol/LayoutSupport.h"

namespace kel::server {

namespace {

// The chat allowance of each stay of a room.
struct ChatPace {
    // Keyed by user id. An entry is created on the user's first paced line, and Allowance starts
    // full, so a fresh stay may send a burst of twice the configured rate.
    std::map<int32_t, Allowance> ByUser;
};

} // namespace

// Register throws DispatchError if another service already owns one of these codes or if a code is
// not a client request of the port.
ChatService::ChatService(IRoomApi& rooms, CodeDispatcher& codes) : rooms_(rooms) {
    codes.Register(ChatRequest::kCode, "chat", [this](const Inbound& in) { Chat(in); });
    codes.Register(FunPhraseRequest::kCode, "chat", [this](const Inbound& in) { FunPhrase(in); });
    codes.Register(DiceRequest::kCode, "chat", [this](const Inbound& in) { Throw(in); });
    // FindExtension is used so that a room where nobody has chatted gets no ChatPace. Erasing the
    // entry means a user who enters again starts with a full allowance.
    rooms_.Hooks().MemberLeaving.push_back([](RoomState& room, int32_t user_id, Departure) {
        if (auto* pace = room.FindExtension<ChatPace>()) pace->ByUser.erase(user_id);
    });
}

// Example with ChatLinesPerSecond at 3: the bucket holds 6 and refills 3 a second. Six lines sent
// at once pass, the seventh is dropped, and about a third of a second later one more passes.
bool ChatService::Paced(RoomState& room, int32_t user_id, const Inbound& in) {
    const int32_t rate = rooms_.Config().ChatLinesPerSecond;
    if (rate <= 0) return true;
    // operator[] gives a user without an entry a new Allowance, which Take fills to the full
    // bucket on first use.
    if (room.Extension<ChatPace>().ByUser[user_id].Take(rate, rooms_.Loop().Now())) return true;
    // The caller must return on false; the request has already been dropped here.
    rooms_.Drop(in, "chat faster than " + std::to_string(rate) + " lines a second");
    return false;
}

void ChatService::Chat(const Inbound& in) {
    auto r = ReadRequest<ChatRequest>(rooms_, in, "chat message");
    // Pacing is charged before the ban and bar checks, so refused and banned lines also use up the
    // allowance.
    if (!r || !Paced(r->Room, r->From.Record.UserID, in)) return;
    const ChatRequest* req = &r->Msg;
    Member* from = &r->From;
    const TUserInfoUserMng& u = from->Record;
    // A chat-banned user gets no refusal message; the request is only dropped. SetChatForbidden
    // sets this flag.
    if (u.ChatForbidden) return rooms_.Drop(in, "chat of a user who may not chat");
    const RoomState& room = r->Room;
    const TRoomInfo& info = room.Info();

    ChatRefused refused;
    // Only the first matching reason is reported: a patrol number wins over the bars. The public
    // bar applies to open lines and the private bar to whispers.
    if (PatrolNumbers.count(u.UserID)) refused.Reason = ChatRefusal::kPatrol;
    else if (!req->Whisper && !MayChat(u.UserType, u.ManagerLevel, info.PublicChatBar))
        refused.Reason = ChatRefusal::kPublicBarred;
    else if (req->Whisper && !MayChat(u.UserType, u.ManagerLevel, info.PrivateChatBar))
        refused.Reason = ChatRefusal::kPrivateBarred;
    // A refusal is answered to the sender and nothing is delivered; an unset Reason means no check
    // matched.
    if (refused.Reason) return rooms_.Send(*from, Encode(refused));

    const Member* to = nullptr;
    // A ToUserID of 0 addresses nobody. An id not found in this room leaves `to` null, and the
    // request's own ToNick is used instead.
    if (req->ToUserID != 0) {
        auto t = room.Members().find(req->ToUserID);
        if (t != room.Members().end()) to = &t->second;
    }
    // The server's own records name sender and target, not the request.
    ChatDelivery d;
    d.FromUserID = u.UserID;
    d.FromNick = u.NickName;
    d.ToUserID = req->ToUserID;
    d.ToNick = to ? to->Record.NickName : req->ToNick;
    d.FromLevel = u.LevelName;
    d.ToLevel = to ? to->Record.LevelName : std::string();
    d.TimeText = req->TimeText;
    // A whisper only counts as one when it names a target.
    d.Whisper = req->Whisper && req->ToUserID != 0;
    d.AutoReply = req->AutoReply;
    d.Show3D = true;
    d.FontName = req->FontName;
    d.FontSize = req->FontSize;
    d.FontColor = req->FontColor;
    d.FontStyles = req->FontStyles;
    d.Text = req->Text;

    if (to) {
        PrivateChatMessage p;
        // Copies just the shared ChatDelivery part into the private message.
        static_cast<ChatDelivery&>(p) = d;
        // The addressee gets the private copy whether or not the line is a whisper.
        rooms_.Send(*to, Encode(p));
    }
    // A whisper reaches its addressee only; everybody else gets the room's
    // copy (the addressee already has his own).
    if (d.Whisper) return;
    ChatBroadcast b;
    static_cast<ChatDelivery&>(b) = d;
    // Encoded once and the same bytes are sent to every other member.
    const auto bytes = Encode(b);
    // The sender gets no echo of his own line, and the addressee is skipped because he already has
    // the private copy.
    for (const auto& [id, m] : room.Members())
        if (id != u.UserID && (!to || id != to->Record.UserID)) rooms_.Send(m, bytes);
}

void ChatService::FunPhrase(const Inbound& in) {
    auto r = ReadRequest<FunPhraseRequest>(rooms_, in, "fun phrase");
    if (!r || !Paced(r->Room, r->From.Record.UserID, in)) return;
    // Paced has run first here too, so a banned user's phrases also use up the allowance.
    const FunPhraseRequest* req = &r->Msg;
    Member* from = &r->From;
    if (from->Record.ChatForbidden) return rooms_.Drop(in, "fun phrase of a user who may not chat");
    const RoomState& room = r->Room;

    // Result is left as it is for a room-wide phrase or an addressee who is present; only kSent
    // lets delivery go on.
    FunPhraseAnswer a;
    a.ToUserID = req->ToUserID;
    const Member* to = nullptr;
    // This is tested before the 0 case, so a phrase addressed to oneself is always refused.
    if (req->ToUserID == from->Record.UserID) {
        a.Result = FunPhraseResult::kToSelf;
    } else if (req->ToUserID != 0) {
        auto t = room.Members().find(req->ToUserID);
        if (t == room.Members().end()) a.Result = FunPhraseResult::kAddresseeGone;
        else to = &t->second;
    }
    // The sender always gets the answer first, including on refusal.
    rooms_.Send(*from, Encode(a));
    if (a.Result != FunPhraseResult::kSent) return;

    FunPhraseDelivered d;
    d.FromUserID = from->Record.UserID;
    d.ToUserID = req->ToUserID;
    d.FromNick = from->Record.NickName;
    // For a room-wide phrase, a fixed text stands in for the addressee's nickname.
    d.ToNick = to ? to->Record.NickName : std::string("大家");
    d.FromLevel = from->Record.LevelName;
    d.ToLevel = to ? to->Record.LevelName : std::string();
    d.Phrase = req->Phrase;
    // The time text comes from the server's clock, unlike Chat, which passes on the request's
    // TimeText.
    d.TimeText = LocalClockText();
    rooms_.Broadcast(room, 0, Encode(d));
}

void ChatService::Throw(const Inbound& in) {
    // Dice requests are decoded here directly, and the header FindMember needs is rebuilt from the
    // request's own fields.
    auto req = Decode<DiceRequest>(in.Plain);
    if (!req) return rooms_.Drop(in, "bad dice request");
    RoomRequestHeader h;
    h.UserID = req->UserID;
    h.RoomID = req->RoomID;
    h.RoomTicket = req->RoomTicket;
    Member* from = rooms_.FindMember(h);
    if (!from) return rooms_.Drop(in, "dice of no stay");
    // Admit reports on its own when it refuses; nothing more is sent here.
    if (!rooms_.Admit(*from, in)) return;
    // The member was found in this room, and this lookup is relied on to return it.
    RoomState& room = *rooms_.FindRoom(req->RoomID);
    if (!Paced(room, from->Record.UserID, in)) return;
    // Both dice are drawn from the public Dice engine, so seeding it makes the results repeatable.
    std::uniform_int_distribution<int32_t> die(1, 6);
    DiceResult r;
    r.UserID = from->Record.UserID;
    r.NickName = from->Record.NickName;
    r.Die1 = die(Dice);
    r.Die2 = die(Dice);
    rooms_.Broadcast(room, 0, Encode(r));
}

// Returns false when either the room or the member is not found. The flag lives on the member's
// record, where Chat and FunPhrase read it.
bool ChatService::SetChatForbidden(int32_t room_id, int32_t user_id, bool forbidden) {
    RoomState* room = rooms_.FindRoom(room_id);
    Member* m = room ? room->Find(user_id) : nullptr;
    if (!m) return false;
    m->Record.ChatForbidden = forbidden ? 1 : 0;
    return true;
}

int ChatService::Announce(int32_t room_id, const std::string& text) {
    SystemAnnouncement a;
    a.Text = text;
    // Encoded once for all rooms reached.
    const auto bytes = Encode(a);
    int n = 0;
    rooms_.ForEachRoom([&](RoomState& room) {
        if (room_id != 0 && room.Id() != room_id) return;
        rooms_.Broadcast(room, 0, bytes);
        // Counts the members present when the room is broadcast to; an empty room adds 0.
        n += static_cast<int>(room.Members().size());
    });
    // Nothing is logged when no stay was reached, for example an unknown room_id.
    if (n) rooms_.Log().Line("room: announcement to " + std::to_string(n) + " stays: " + text);
    return n;
}

} // namespace kel::server
