#pragma once
// What the hall and the room servers share on the loop thread: random
// values, guest numbers, and the room head-counts that the web pages read
// from their own threads.
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <set>
#include <unordered_map>
#include <vector>

#include "core/Allowance.h"
#include "media/MediaTickets.h"
#include "platform/Tick.h"

#include "protocol/HallMessages.h"

namespace kel::server {

class Community {
public:
    Community();

    // A fresh connection pair (A is never 0).
    ConnectionPair NewConnection();
    // A room ticket, never 0.
    int32_t RandomTicket();
    // The media tickets handed out at login and whose they are.
    MediaTickets& Tickets() { return media_tickets_; }

    // Guest numbers for room stays, out of a range no account uses.
    int32_t TakeGuestNumber();
    void ReleaseGuestNumber(int32_t id);
    static bool IsGuestNumber(int32_t id) { return id >= kGuestFirst && id <= kGuestLast; }

    // Password guessing: after kMaxFailures wrong passwords for one number
    // within kFailureWindowMs, that number is refused until the oldest of
    // them is older than the window. Hall login and room entry count alike.
    bool PasswordBlocked(int32_t user_id, Tick now);
    void PasswordFailed(int32_t user_id, Tick now);
    void PasswordAccepted(int32_t user_id);
    static constexpr size_t kMaxFailures = 5;
    static constexpr uint32_t kFailureWindowMs = 600000;

    // Room entries from one address, in every server group together:
    // `per_minute` a minute on average and twice as many at once; 0 is no
    // bound. Each entry is told to the whole room, so one address entering
    // and leaving in a loop would otherwise keep every room member's
    // client busy. At most kMaxEntryAddresses addresses are remembered;
    // one whose bucket has filled up again is forgotten when room is
    // needed, and while none has, new addresses wait.
    bool EntryAllowed(uint32_t ip, int32_t per_minute, Tick now);
    static constexpr size_t kMaxEntryAddresses = 65536;

    // Head-counts, read by the web server's threads.
    void SetRoomCount(int32_t room_id, int32_t count);
    int32_t RoomCount(int32_t room_id) const;
    std::map<int32_t, int32_t> RoomCounts() const;

    static constexpr int32_t kGuestFirst = 90000000;
    static constexpr int32_t kGuestLast = 99999999;

private:
    std::mt19937 rng_;
    MediaTickets media_tickets_;
    std::set<int32_t> guests_;
    std::map<int32_t, std::vector<Tick>> failures_;
    std::unordered_map<uint32_t, Allowance> entries_;
    Tick entries_swept_ = 0;
    int32_t next_guest_ = kGuestFirst;
    mutable std::mutex counts_lock_;
    std::map<int32_t, int32_t> counts_;
};

} // namespace kel::server
