#pragma once
// The gifts of the room server. A gift (20020) is priced from the server's
// own catalogue (seeded from the same source as the clients' Gift.dat) and
// checked in this order: gifts forbidden in the room (1), a gift to oneself
// (2), a receiver who is not in the room (3), gifts too fast (4), a guest
// receiver (20), a count or gift the server does not know (8), no coins for
// even one gift (5). Then as many gifts as the giver's coins pay for are
// given (6 when fewer than asked): the debit, the credit and the log row in
// one storage transaction. The room gets 9083 with both balances after it,
// the giver 20021 (0, 6 or 7) and every stay of both users whose coins
// changed 10140. A large gift is announced in every room (8009, 8004) and
// joins the luxury list (8002). Score is exchanged into coins (20030/20031)
// at the server's rate. Runs on the loop thread.
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/CodeDispatcher.h"
#include "core/RoomApi.h"
#include "core/Storage.h"
#include "protocol/GiftEvent.h"

namespace kel::server {

class GiftService {
public:
    static constexpr int32_t kMaxCount = 9999;          // the count box's largest count
    static constexpr uint32_t kMinIntervalMs = 100;      // between two gifts of one giver
    static constexpr int32_t kValuePercent = 80;         // of the price, credited as score
    static constexpr int32_t kLargeGiftCoins = 5000;     // announced in every room
    static constexpr int32_t kConfirmMicCoins = 1000;    // opens a confirm-required private mic
    static constexpr int32_t kExchangePercent = 80;      // coins per 100 score
    static constexpr int32_t kMinExchange = 100;         // score
    static constexpr size_t kLuxuryListSize = 20;

    GiftService(IRoomApi& rooms, CodeDispatcher& codes, Storage& db);

    // Rooms in which gifts are forbidden.
    std::set<int32_t> NoGiftRooms;
    // The large gifts of this server, newest last.
    const std::deque<TGiftEvent>& LuxuryGifts() const { return luxury_; }
    // Tells every stay of a user his coin balance (10140); the stays told.
    int TellBalance(int32_t user_id, int32_t coins);

private:
    void Give(const Inbound& in);
    void Exchange(const Inbound& in);
    void Announce(const TGiftEvent& e, int32_t room_id);

    IRoomApi& rooms_;
    Storage& db_;
    std::map<int32_t, GiftRow> catalogue_;
    std::map<int32_t, Tick> last_gift_;
    std::deque<TGiftEvent> luxury_;
};

} // namespace kel::server
