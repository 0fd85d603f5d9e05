/*
 * Lets members watch others' private mics and charges the paid ones. Each room's PriMics extension
 * maps an owner to his kind of mic, paid condition, watchers, and the viewers waiting for his
 * confirmation, told the price or forbidden. Watch sorts a request by that kind into Admit, a
 * 20091 to the owner, a price or a failure; Answer and Pay end the waiting paths in Admit. A
 * once-a-second check runs ChargeDue, which puts every due charge through Charge in one storage
 * transaction and then advances or removes each watcher. The mic hooks keep the entries in step
 * with the members' mic states.
 */
#include "primic/PriMicService.h"

#include <algorithm>
#include <exception>

#include "core/ServerConfig.h"
#include "core/ServerLog.h"
#include "protocol/LayoutSupport.h"
#include "protocol/MicStates.h"
#include "protocol/PriMicMessages.h"
#include "protocol/RoomUserMessages.h"
#include "protocol/UserKinds.h"

namespace kel::server {

namespace {

constexpr const char* kFeature = "primic";

// A charge that cannot be paid in full undoes what it wrote.
struct CannotPay : std::exception {};

} // namespace

PriMicService::PriMicService(IRoomApi& rooms, CodeDispatcher& codes, Storage& db)
    : rooms_(rooms), db_(db), check_(rooms.Checks().Add(kCheckMs, [this] {
          ChargeDue();
          return AnyPaying();
      })) {
    // The gift catalogue is read only here; Charge refuses a gift missing from it.
    for (auto& g : db_.Gifts()) catalogue_[g.Id] = g;
    codes.Register(WatchRequest::kCode, kFeature, [this](const Inbound& in) { Watch(in); });
    codes.Register(WatchAnswerRequest::kCode, kFeature, [this](const Inbound& in) { Answer(in); });
    codes.Register(StopWatchRequest::kCode, kFeature, [this](const Inbound& in) { Stop(in); });
    codes.Register(ForbidViewerRequest::kCode, kFeature, [this](const Inbound& in) { Forbid(in); });
    codes.Register(PayPaidMicRequest::kCode, kFeature, [this](const Inbound& in) { Pay(in); });
    // MicService::Ask calls PrivateMicSet with the gift and count only for a paid mic.
    rooms_.Hooks().PrivateMicSet.push_back(
        [this](RoomState& room, int32_t user, uint8_t state, int32_t gift, int32_t count) {
            MicSet(room, user, state, gift, count);
        });
    rooms_.Hooks().MicEnded.push_back(
        [this](RoomState& room, int32_t user, uint8_t old_state) { MicEnded(room, user, old_state); });
    rooms_.Hooks().MemberLeaving.push_back(
        [this](RoomState& room, int32_t user, Departure) { MemberLeaving(room, user); });
}

// ---- queries

PriMicService::Owner* PriMicService::FindOwner(RoomState& room, int32_t owner) {
    // Creates an empty entry on first use and copies the member's current mic state into it, so
    // State follows the record at every lookup.
    const Member* m = room.Find(owner);
    if (!m || !IsPrivateMic(m->Record.MicState)) return nullptr;
    Owner& o = room.Extension<PriMics>().Owners[owner];
    o.State = m->Record.MicState;
    return &o;
}

// Looks in every room where the user is on a private mic: the address may watch if it is the
// owner's own or one of his watchers' in that room. One allowing room is enough: address X
// watching him only in room B gives true. A user on a private mic nowhere leaves nullopt.
std::optional<bool> PriMicService::MayWatch(int32_t user, uint32_t ip) {
    std::optional<bool> rule;
    rooms_.ForEachRoom([&](RoomState& room) {
        const Member* owner = room.Find(user);
        if (!owner || !IsPrivateMic(owner->Record.MicState)) return;
        bool allowed = owner->Ip == ip;
        if (const PriMics* p = room.FindExtension<PriMics>()) {
            auto o = p->Owners.find(user);
            if (o != p->Owners.end())
                for (const auto& [viewer, w] : o->second.Watchers)
                    if (const Member* v = room.Find(viewer); v && v->Ip == ip) allowed = true;
        }
        rule = rule.value_or(false) || allowed;
    });
    return rule;
}

std::vector<int32_t> PriMicService::Watchers(int32_t room_id, int32_t owner) const {
    std::vector<int32_t> ids;
    RoomState* room = rooms_.FindRoom(room_id);
    const PriMics* p = room ? room->FindExtension<PriMics>() : nullptr;
    if (!p) return ids;
    auto o = p->Owners.find(owner);
    if (o == p->Owners.end()) return ids;
    for (const auto& [viewer, w] : o->second.Watchers) ids.push_back(viewer);
    return ids;
}

// A 64-bit product: price 100 for 3000 gifts is 300000 coins.
int64_t PriMicService::Price(const Owner& o) const {
    auto g = catalogue_.find(o.GiftID);
    if (g == catalogue_.end() || o.Count <= 0) return -1;
    return int64_t{g->second.Price} * o.Count;
}

// ---- sending

void PriMicService::Fail(const Member& to, int32_t owner, int32_t reason) {
    WatchFailed f;
    f.OwnerID = owner;
    f.Reason = reason;
    rooms_.Send(to, Encode(f));
}

void PriMicService::TellCoins(const Member& to, int32_t coins) {
    BalanceChanged b;
    b.Coins = coins;
    rooms_.Send(to, Encode(b));
}

// Overwrites any watch the viewer had; a paid watch owes its next charge a full period on, e.g.
// admitted at 5000, due at 65000.
void PriMicService::Admit(RoomState& room, Member& owner, Member& viewer, bool paid, bool tell_owner) {
    Owner& o = room.Extension<PriMics>().Owners[owner.Record.UserID];
    Watcher& w = o.Watchers[viewer.Record.UserID];
    w.Paid = paid;
    w.NextCharge = rooms_.Loop().Now() + kChargePeriodMs;
    if (paid) rooms_.Checks().Wake(check_);
    WatchStart s;
    s.ViewerID = viewer.Record.UserID;
    s.OwnerNick = owner.Record.NickName;
    s.OwnerID = owner.Record.UserID;
    s.State = owner.Record.MicState;
    s.MediaIp = rooms_.Config().MediaIp();
    s.MediaPort = rooms_.Config().PortMedia;
    rooms_.Send(viewer, Encode(s));
    if (!tell_owner) return;
    NewViewer n;
    // Set when the viewer outranks the owner; Forbid ignores such a viewer.
    n.Unforbiddable = ManagerRank(viewer.Record) > ManagerRank(owner.Record) ? 1 : 0;
    n.ViewerID = viewer.Record.UserID;
    n.NickName = viewer.Record.NickName;
    rooms_.Send(owner, Encode(n));
}

void PriMicService::Remove(RoomState& room, int32_t owner, int32_t viewer, bool tell_owner) {
    PriMics* p = room.FindExtension<PriMics>();
    if (!p) return;
    auto o = p->Owners.find(owner);
    // Nothing happens, not even WatchersChanged, unless a watch was actually erased.
    if (o == p->Owners.end() || o->second.Watchers.erase(viewer) == 0) return;
    if (const Member* m = room.Find(owner); m && tell_owner) {
        ViewerStopped s;
        s.ViewerID = viewer;
        rooms_.Send(*m, Encode(s));
    }
    if (WatchersChanged) WatchersChanged(owner);
}

// ---- requests

void PriMicService::Watch(const Inbound& in) {
    auto r = ReadRequest<WatchRequest>(rooms_, in, "watch request");
    if (!r) return;
    Member& me = r->From;
    RoomState& room = r->Room;
    const int32_t viewer = me.Record.UserID, owner_id = r->Msg.OwnerID;
    if (owner_id == viewer) return rooms_.Drop(in, "watch request for oneself");
    Owner* o = FindOwner(room, owner_id);
    if (!o) return Fail(me, owner_id, WatchFailed::kOffline);
    Member& owner = *room.Find(owner_id);
    // An unset PrivateMicForbidden means the room allows private mics.
    if ((PrivateMicForbidden && PrivateMicForbidden(room)) || o->Forbidden.contains(viewer))
        return Fail(me, owner_id, WatchFailed::kForbidden);
    // Asked again while watching: where to receive, once more.
    if (o->Watchers.contains(viewer)) return Admit(room, owner, me, o->Watchers[viewer].Paid, false);
    switch (o->State) {
    case mt_AllPriMic: return Admit(room, owner, me, false, true);
    case mt_FriPriMic: return Fail(me, owner_id, WatchFailed::kNotFriend);
    // The viewer is recorded in Confirming, which Answer requires before it takes the owner's
    // reply.
    case mt_ChePriMic: {
        if (MayAskToWatch(o->State, me.Record.UserType, me.Record.ManagerLevel) != WatchAsk::Allowed)
            return Fail(me, owner_id, WatchFailed::kForbidden);
        o->Confirming.insert(viewer);
        WatchNotice n;
        n.NickName = me.Record.NickName;
        n.RequesterID = viewer;
        n.MustConfirm = 1;
        rooms_.Send(owner, Encode(n));
        return;
    }
    // Pricing only records who was told; Pay checks the gift and count sent against the owner's,
    // not membership here.
    case mt_ChaPriMic: {
        o->Pricing.insert(viewer);
        PaidMicPrice p;
        p.OwnerID = owner_id;
        p.GiftID = o->GiftID;
        p.Count = o->Count;
        rooms_.Send(me, Encode(p));
        return;
    }
    default: return Fail(me, owner_id, WatchFailed::kOffline);
    }
}

void PriMicService::Answer(const Inbound& in) {
    auto r = ReadRequest<WatchAnswerRequest>(rooms_, in, "watch answer");
    if (!r) return;
    Member& owner = r->From;
    RoomState& room = r->Room;
    const int32_t asker = r->Msg.RequesterID;
    Owner* o = FindOwner(room, owner.Record.UserID);
    // Erasing from Confirming makes each request answerable once; a second answer, or one nobody
    // asked for, is dropped. An accepted viewer is admitted as paid if the mic is paid at that
    // moment, whatever it was when he asked.
    if (!o || o->Confirming.erase(asker) == 0) return rooms_.Drop(in, "watch answer nobody waits for");
    Member* viewer = room.Find(asker);
    if (!viewer) return;
    WatchAnswer a;
    a.ViewerID = asker;
    a.OwnerNick = owner.Record.NickName;
    a.OwnerID = owner.Record.UserID;
    a.Accepted = r->Msg.Accepted ? 1 : 0;
    rooms_.Send(*viewer, Encode(a));
    // The owner's window adds the viewer itself when it accepts.
    if (r->Msg.Accepted) Admit(room, owner, *viewer, o->State == mt_ChaPriMic, false);
    else Fail(*viewer, owner.Record.UserID, WatchFailed::kRefused);  // ends the viewer's wait
}

// Also drops a pending confirmation or price for that owner; Remove tells the owner only if a
// watch existed.
void PriMicService::Stop(const Inbound& in) {
    auto r = ReadRequest<StopWatchRequest>(rooms_, in, "stop watching");
    if (!r) return;
    const int32_t viewer = r->From.Record.UserID;
    if (PriMics* p = r->Room.FindExtension<PriMics>()) {
        auto o = p->Owners.find(r->Msg.OwnerID);
        if (o != p->Owners.end()) {
            o->second.Confirming.erase(viewer);
            o->second.Pricing.erase(viewer);
        }
    }
    Remove(r->Room, r->Msg.OwnerID, viewer, true);
}

void PriMicService::Forbid(const Inbound& in) {
    auto r = ReadRequest<ForbidViewerRequest>(rooms_, in, "forbid viewer");
    if (!r) return;
    Member& owner = r->From;
    RoomState& room = r->Room;
    const int32_t viewer = r->Msg.ViewerID;
    Owner* o = FindOwner(room, owner.Record.UserID);
    if (!o || viewer == owner.Record.UserID) return rooms_.Drop(in, "forbid viewer without a private mic");
    Member* v = room.Find(viewer);
    // A viewer above the owner cannot be sent away (21100 told the owner so).
    if (v && ManagerRank(v->Record) > ManagerRank(owner.Record)) return;
    // A viewer not in the room can still be forbidden; only the notice needs him present. The ban
    // lives in the owner entry, which MicEnded erases.
    o->Forbidden.insert(viewer);
    o->Confirming.erase(viewer);
    o->Pricing.erase(viewer);
    Remove(room, owner.Record.UserID, viewer, false);
    if (!v) return;
    ViewerForbidden f;
    f.ViewerID = viewer;
    f.OwnerNick = owner.Record.NickName;
    f.OwnerID = owner.Record.UserID;
    rooms_.Send(*v, Encode(f));
}

void PriMicService::Pay(const Inbound& in) {
    auto r = ReadRequest<PayPaidMicRequest>(rooms_, in, "paid mic payment");
    if (!r) return;
    Member& me = r->From;
    RoomState& room = r->Room;
    const int32_t viewer = me.Record.UserID, owner_id = r->Msg.OwnerID;
    PayPaidMicAnswer a;
    auto answer = [&](uint8_t result, int32_t coins) {
        a.Result = result;
        a.Coins = coins;
        rooms_.Send(me, Encode(a));
    };
    // Read first so that refusals can report it; a viewer with no balance row shows 0 coins.
    const auto balance = db_.Balance(viewer);
    const int32_t coins = balance ? balance->Coins : 0;
    Owner* o = FindOwner(room, owner_id);
    // Only the price the viewer was told, of a mic still paid.
    if (!o || o->State != mt_ChaPriMic || owner_id == viewer || o->Forbidden.contains(viewer) ||
        r->Msg.GiftID != o->GiftID || r->Msg.Count != o->Count)
        return answer(PayPaidMicAnswer::kNotPaidMic, coins);
    Member& owner = *room.Find(owner_id);
    // Someone already watching is not charged again; he only gets 20097 once more.
    if (o->Watchers.contains(viewer)) {
        answer(PayPaidMicAnswer::kPaid, coins);
        return Admit(room, owner, me, true, false);
    }
    const auto after = Charge(room, owner_id, viewer, *o);
    // A failed charge reports the coins read before it and leaves any Pricing mark in place.
    if (!after) return answer(PayPaidMicAnswer::kNoCoins, coins);
    o->Pricing.erase(viewer);
    answer(PayPaidMicAnswer::kPaid, *after);
    TellCoins(me, *after);
    Admit(room, owner, me, true, true);
}

// ---- charges

std::optional<int32_t> PriMicService::Charge(RoomState& room, int32_t owner, int32_t viewer, const Owner& o) {
    auto g = catalogue_.find(o.GiftID);
    if (g == catalogue_.end() || o.Count <= 0) return std::nullopt;
    GiftOrder order;
    order.Giver = viewer;
    order.Receiver = owner;
    order.RoomID = room.Id();
    order.GiftID = o.GiftID;
    order.Count = o.Count;
    order.Price = g->second.Price;
    // The owner's score per gift, from the unit price: 125 coins give 100.
    order.Value = static_cast<int32_t>(int64_t{g->second.Price} * kValuePercent / 100);
    std::optional<int32_t> after;
    try {
        db_.InTransaction([&] {
            // All of the price or nothing: a part of it buys no minute.
            const auto t = db_.TransferGift(order);
            // Fewer gifts transferred than the count throws CannotPay out of the transaction,
            // undoing what it wrote. CannotPay is caught here, so inside ChargeDue a viewer who
            // cannot pay gets nullopt, while other errors pass out to ChargeDue's catch.
            if (!t || t->Given != o.Count) throw CannotPay();
            after = t->Giver.Coins;
        });
    } catch (const CannotPay&) {
        return std::nullopt;
    }
    return after;
}

bool PriMicService::AnyPaying() {
    bool any = false;
    rooms_.ForEachRoom([&](RoomState& room) {
        const PriMics* p = room.FindExtension<PriMics>();
        // Once a paying watcher is found, the remaining rooms are skipped.
        if (!p || any) return;
        for (const auto& [owner, o] : p->Owners) {
            if (o.State != mt_ChaPriMic) continue;
            for (const auto& [viewer, w] : o.Watchers) any = any || w.Paid;
        }
    });
    return any;
}

void PriMicService::ChargeDue() {
    struct Due {
        RoomState* Room;
        int32_t Owner, Viewer;
        std::optional<int32_t> After;
    };
    // Due charges are gathered first and handled after the transaction, since removing a watcher
    // erases from the maps being walked.
    std::vector<Due> due;
    const Tick now = rooms_.Loop().Now();
    rooms_.ForEachRoom([&](RoomState& room) {
        PriMics* p = room.FindExtension<PriMics>();
        if (!p) return;
        for (auto& [owner, o] : p->Owners) {
            if (o.State != mt_ChaPriMic) continue;
            for (auto& [viewer, w] : o.Watchers)
                if (w.Paid && TickDiff(now, w.NextCharge) >= 0) due.push_back({&room, owner, viewer, {}});
        }
    });
    // With nothing due, no transaction is opened.
    if (due.empty()) return;
    // The charges of one moment are stored together or not at all.
    try {
        db_.InTransaction([&] {
            for (Due& d : due) {
                const Owner& o = d.Room->Extension<PriMics>().Owners[d.Owner];
                d.After = Charge(*d.Room, d.Owner, d.Viewer, o);
            }
        });
    } catch (const std::exception& e) {
        rooms_.Log().Line(std::string("primic: charges not stored: ") + e.what());
        return;
    }
    for (const Due& d : due) {
        RoomState& room = *d.Room;
        Member* viewer = room.Find(d.Viewer);
        if (d.After) {
            Watcher& w = room.Extension<PriMics>().Owners[d.Owner].Watchers[d.Viewer];
            // Example: due at 60000 and charged at 60500, the next is due at 120000. A timer so
            // late that now is 130000 moves it to 190000 instead, so missed periods are not
            // charged one after another.
            w.NextCharge += kChargePeriodMs;
            if (TickDiff(now, w.NextCharge) >= 0) w.NextCharge = now + kChargePeriodMs;  // a late timer
            if (viewer) TellCoins(*viewer, *d.After);
            continue;
        }
        // A failed charge ends the watch: 19013 to the viewer if he is still in the room, and
        // Remove sends 21098 to the owner.
        if (viewer) {
            PaidMicStopped s;
            s.ViewerID = d.Viewer;
            s.ViewerNick = viewer->Record.NickName;
            s.OwnerID = d.Owner;
            const Member* owner = room.Find(d.Owner);
            s.OwnerNick = owner ? owner->Record.NickName : std::string();
            rooms_.Send(*viewer, Encode(s));
        }
        Remove(room, d.Owner, d.Viewer, true);
    }
}

// ---- hooks

void PriMicService::MicSet(RoomState& room, int32_t user, uint8_t state, int32_t gift, int32_t count) {
    Owner& o = room.Extension<PriMics>().Owners[user];
    const bool was_paid = o.State == mt_ChaPriMic;
    o.State = state;
    o.GiftID = gift;
    o.Count = count;
    // Turned to a free kind: watchers stay but stop paying, and nobody waits on a price.
    if (state != mt_ChaPriMic) {
        for (auto& [viewer, w] : o.Watchers) w.Paid = false;
        o.Pricing.clear();
        return;
    }
    // Who watched for free pays from a short while after the switch.
    const Tick first = rooms_.Loop().Now() + kSwitchGraceMs;
    rooms_.Checks().Wake(check_);
    for (auto& [viewer, w] : o.Watchers) {
        // Watchers already paying a paid mic keep their schedule, though later charges use the new
        // gift and count; everyone else owes a first charge 15 s from now.
        if (w.Paid && was_paid) continue;
        w.Paid = true;
        w.NextCharge = first;
    }
}

void PriMicService::MicEnded(RoomState& room, int32_t user, uint8_t old_state) {
    // Only the end of a private mic matters. The owner's whole entry goes, its Forbidden list
    // included, after each watcher still in the room gets VideoClosed.
    if (!IsPrivateMic(old_state)) return;
    PriMics* p = room.FindExtension<PriMics>();
    if (!p) return;
    auto o = p->Owners.find(user);
    if (o == p->Owners.end()) return;
    const Member* owner = room.Find(user);
    VideoClosed c;
    c.UserID = user;
    c.NickName = owner ? owner->Record.NickName : std::string();
    const auto msg = Encode(c);
    for (const auto& [viewer, w] : o->second.Watchers)
        if (const Member* v = room.Find(viewer)) rooms_.Send(*v, msg);
    p->Owners.erase(o);
    if (WatchersChanged) WatchersChanged(user);
}

void PriMicService::MemberLeaving(RoomState& room, int32_t user) {
    PriMics* p = room.FindExtension<PriMics>();
    if (!p) return;
    // Only his roles as a viewer end: pending requests are cleared and each watch is removed with
    // 21098 to its owner; any ban on him stays.
    std::vector<int32_t> watched;
    for (auto& [owner, o] : p->Owners) {
        o.Confirming.erase(user);
        o.Pricing.erase(user);
        if (o.Watchers.contains(user)) watched.push_back(owner);
    }
    for (int32_t owner : watched) Remove(room, owner, user, true);
}

} // namespace kel::server
