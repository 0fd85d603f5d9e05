#pragma once
// The private mics of the room server: who watches whom. A member asks to
// watch another's private mic (20091); by the owner's kind of private mic
// the watcher is let in at once (open to all), after the owner's answer
// (confirm, 20091 to the owner and his 20092 back), after paying the
// owner's price (paid: 21101 the price, 21105 the payment, 21106 its
// answer), or not at all (friends only: this community keeps no friend
// lists). A watcher let in gets 20097 with the relay, the owner 21100.
// A watcher stops (21098) or is forbidden by the owner (21099, kept until
// the owner leaves his private mic). A paid watcher is charged the owner's
// price once a period, every due charge of a moment in one storage
// transaction; one who cannot pay is stopped (19013 to him, 21098 to the
// owner). When the owner leaves his private mic, or a watcher the room,
// what they held goes. Runs on the loop thread.
//
// The media relay asks MayWatch before it lets an address subscribe to a
// user's stream, and hears through WatchersChanged when a user's watchers
// became fewer.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <vector>

#include "core/CodeDispatcher.h"
#include "core/RoomApi.h"
#include "core/Storage.h"

namespace kel::server {

class PriMicService {
public:
    static constexpr uint32_t kChargePeriodMs = 60000;   // a paid mic charges its price once a minute
    static constexpr uint32_t kSwitchGraceMs = 15000;    // watchers of a mic turned paid pay after 15 s
    static constexpr uint32_t kCheckMs = 1000;           // due charges are looked for once a second
    static constexpr int32_t kValuePercent = 80;         // of the price, credited to the owner as score

    PriMicService(IRoomApi& rooms, CodeDispatcher& codes, Storage& db);

    // Whether a client at `ip` may subscribe to `user`'s stream: anybody
    // unless the user is on a private mic, then the user himself and his
    // watchers.
    // nullopt when the user is on no private mic in this server group.
    std::optional<bool> MayWatch(int32_t user, uint32_t ip);
    // The watchers of a user's private mic in a room.
    std::vector<int32_t> Watchers(int32_t room_id, int32_t owner) const;
    // Charges the paid watchers whose charge is due (the timer's handler).
    void ChargeDue();

    // The relay re-checks a user's subscriptions after watchers went.
    std::function<void(int32_t owner)> WatchersChanged;
    // Whether a room forbids private mics (the room's setting); unset: no.
    std::function<bool(const RoomState& room)> PrivateMicForbidden;

private:
    struct Watcher {
        bool Paid = false;
        Tick NextCharge = 0;   // paid: when the next charge is due
    };
    struct Owner {
        uint8_t State = 0;
        int32_t GiftID = 0;    // the paid mic's condition
        int32_t Count = 0;
        std::map<int32_t, Watcher> Watchers;
        std::set<int32_t> Confirming;  // asked the owner, no answer yet
        std::set<int32_t> Pricing;     // told the price, not paid yet
        std::set<int32_t> Forbidden;
    };
    // The room's extension: owners of private mics by user number.
    struct PriMics {
        std::map<int32_t, Owner> Owners;
    };

    void Watch(const Inbound& in);
    void Answer(const Inbound& in);
    void Stop(const Inbound& in);
    void Forbid(const Inbound& in);
    void Pay(const Inbound& in);
    void MicSet(RoomState& room, int32_t user, uint8_t state, int32_t gift, int32_t count);
    void MicEnded(RoomState& room, int32_t user, uint8_t old_state);
    void MemberLeaving(RoomState& room, int32_t user);

    // Lets a viewer in: 20097 to him, 21100 to the owner unless told.
    void Admit(RoomState& room, Member& owner, Member& viewer, bool paid, bool tell_owner);
    // Ends a watch: the owner hears 21098 when `tell_owner`.
    void Remove(RoomState& room, int32_t owner, int32_t viewer, bool tell_owner);
    void Fail(const Member& to, int32_t owner, int32_t reason);
    // The owner's entry if `owner` is on a private mic in the room.
    Owner* FindOwner(RoomState& room, int32_t owner);
    // The price of the owner's condition in coins, or -1 for a gift the
    // server does not know.
    int64_t Price(const Owner& o) const;
    // Debits the viewer and credits the owner with the owner's condition,
    // all or nothing; the viewer's coins after, or nullopt when he cannot pay.
    std::optional<int32_t> Charge(RoomState& room, int32_t owner, int32_t viewer, const Owner& o);
    void TellCoins(const Member& to, int32_t coins);
    // Whether a paid mic has a paying watcher, whose charges fall due.
    bool AnyPaying();

    IRoomApi& rooms_;
    Storage& db_;
    std::map<int32_t, GiftRow> catalogue_;
    int check_;
};

} // namespace kel::server
