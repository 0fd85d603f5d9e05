/*
 * Charges a member for a loudspeaker and spreads it to the rooms through two replaceable hooks,
 * which the constructor first points at this group's rooms. The constructor registers Send for
 * SendLabaRequest's code; Send reads the request, takes the price with AddCoins, answers the
 * sender, reports his new balance through CoinsChanged, and then broadcasts through
 * BroadcastEverywhere. Official sends a text through the same broadcast hook with no charge.
 */
#include "laba/LabaService.h"

#include "protocol/LabaMessages.h"
#include "protocol/RoomUserMessages.h"
#include "protocol/LayoutSupport.h"
#include "protocol/UserKinds.h"

namespace kel::server {

// Any kind other than the big one costs the small price; Send refuses unknown kinds before it
// asks.
int32_t LabaService::Price(uint8_t kind) { return kind == kBigLaba ? kBigPrice : kSmallPrice; }

LabaService::LabaService(IRoomApi& rooms, CodeDispatcher& codes, Storage& db) : rooms_(rooms), db_(db) {
    BroadcastEverywhere = [this](const std::vector<uint8_t>& msg) { return rooms_.BroadcastAll(msg); };
    CoinsChanged = [this](int32_t user_id, int32_t coins) {
        BalanceChanged b;
        b.Coins = coins;
        const auto msg = Encode(b);
        rooms_.ForEachRoom([&](RoomState& room) {
            // Each room where the user is found gets the same encoded message.
            if (const Member* m = room.Find(user_id)) rooms_.Send(*m, msg);
        });
    };
    codes.Register(SendLabaRequest::kCode, "loudspeaker", [this](const Inbound& in) { Send(in); });
}

int LabaService::Official(const std::string& text) {
    LabaBroadcast b;
    b.Text = text;
    return BroadcastEverywhere(Encode(b));
}

void LabaService::Send(const Inbound& in) {
    auto r = ReadRequest<SendLabaRequest>(rooms_, in, "loudspeaker");
    if (!r) return;
    const SendLabaRequest& req = r->Msg;
    const Member& from = r->From;
    const int32_t sender = from.Record.UserID;
    // The client lets no guest write one; a guest has no account to pay from.
    if (IsGuest(from.Record)) return rooms_.Drop(in, "loudspeaker of a guest");
    if (req.Settings.Kind != kSmallLaba && req.Settings.Kind != kBigLaba)
        return rooms_.Drop(in, "loudspeaker of an unknown kind");

    LabaAnswer answer;
    answer.UserID = sender;
    // A negative amount; an empty result means the charge was refused and nothing was taken.
    const auto coins = db_.AddCoins(sender, -Price(req.Settings.Kind));
    if (!coins) {
        answer.Result = LabaAnswer::kNoCoins;
        // When the balance cannot be read, answer.Coins keeps its default.
        if (const auto b = db_.Balance(sender)) answer.Coins = b->Coins;
        rooms_.Send(from, Encode(answer));
        return;
    }
    answer.Result = LabaAnswer::kDone;
    answer.Coins = *coins;
    rooms_.Send(from, Encode(answer));
    // After the sender's own answer, so each of his stays, the current one included, gets 10140.
    CoinsChanged(sender, *coins);

    // The sender and his room are the server's, not what the request says;
    // the link is left to the clients, which link the room it came from.
    LabaBroadcast b;
    b.UserID = sender;
    b.NickName = from.Record.NickName;
    b.Settings = req.Settings;
    b.Settings.UserID = sender;
    b.Settings.RoomID = r->Room.Id();
    // A small loudspeaker carries no background index.
    if (b.Settings.Kind == kSmallLaba) b.Settings.BackIndex = 0;
    b.Text = req.Text;
    BroadcastEverywhere(Encode(b));
}

} // namespace kel::server
