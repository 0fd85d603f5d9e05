#pragma once
// The mics of the room server: per room three public mic slots, the mic
// queue, and the private mic states of its members. It answers the mic
// requests (30001 ask, 30021 leave, 30031/30011 hold a user on or off,
// 30033 add mic time, 30035 queue order) with the refusal codes the client
// knows, broadcasts every change to the room (8033, 9014, 8034, 8035),
// ends a public mic when its time limit runs out (9014 reason 1, on the
// loop's timer) and adds the mic lists to a member's entry.
//
// The member's record (MicState, MicTimeUsed, MicTimeLimit, MicOrder) is
// the state every list shows; this service keeps the slots and the queue
// beside it, as the room's mic extension.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "core/CodeDispatcher.h"
#include "core/RoomApi.h"
#include "protocol/MicMessages.h"
#include "protocol/MicStates.h"

namespace kel::server {

class MicService {
public:
    static constexpr int kSlots = kPublicMicSlots;
    static constexpr uint32_t kCheckMs = 1000;       // time limits are checked once a second
    static constexpr int32_t kAddedTimeMs = 300000;  // "增加5分钟麦时"

    MicService(IRoomApi& rooms, CodeDispatcher& codes);

    // Takes the member off whatever mic he holds (he leaves the room, a new
    // window takes over his stay: operator -2, or a manager holds him off:
    // reason 3) and gives a freed public slot to the queue.
    void Release(int32_t room_id, int32_t user_id, int32_t operator_id, int16_t reason = MicDownReason::kLeft);
    // Counts the time of the public mics held and ends those whose time is
    // up (the periodic check); whether a public slot is still held.
    bool CheckTimes();

    // Whether the user holds a public or private mic in a room of this group.
    bool HoldsMic(int32_t user_id);

    // Who holds public slot `slot` of a room (0: nobody), and the queue.
    int32_t SlotHolder(int32_t room_id, int slot);
    std::vector<int32_t> Queue(int32_t room_id);

private:
    // The room's mic extension.
    struct Mics {
        std::array<int32_t, kSlots> Slots{};
        std::array<Tick, kSlots> Since{};
        std::vector<int32_t> Queue;
    };

    void Ask(const Inbound& in);
    void Leave(const Inbound& in);
    void HoldOn(const Inbound& in);
    void HoldOff(const Inbound& in);
    void AddTime(const Inbound& in);
    void SetOrder(const Inbound& in);
    // 20122, 8000 and 8011 from the room's current state, to a member who
    // has just entered.
    void SendEntryLists(RoomState& room, const Member& to);

    // Leaves the current state: a public slot is freed (the time used so
    // far kept in the record), the queue left; sends 9014 with `reason`
    // unless `silent`.
    void LeaveState(RoomState& room, int32_t user_id, int32_t op_id, int16_t reason, bool silent);
    void TakeSlot(RoomState& room, int32_t user_id, int slot, int32_t op_id, uint8_t old_state);
    void SetState(RoomState& room, int32_t user_id, int32_t op_id, uint8_t old_state, uint8_t state);
    void Enqueue(RoomState& room, int32_t user_id, uint8_t old_state);
    // Free slots go to the queue's first users while the room's automatic
    // queue is on.
    void Promote(RoomState& room);
    void Renumber(RoomState& room);
    static int FreeSlot(const Mics& m);
    static int SlotOf(const Mics& m, int32_t user_id);
    int32_t TimeLimitFor(RoomState& room, int32_t user_id) const;
    std::vector<TMicEntry> Entries(RoomState& room) const;
    void BroadcastMicList(RoomState& room);
    void Grant(RoomState& room, int32_t user_id, uint8_t state);
    void Refuse(const Inbound& in, int32_t key, int32_t reason);
    // An answer whose one field is its result, to where the request came from.
    template <class A>
    void Answer(const Inbound& in, decltype(A::Result) result) {
        A a;
        a.Result = result;
        rooms_.Reply(in, Encode(a));
    }

    IRoomApi& rooms_;
    int check_;
};

} // namespace kel::server
