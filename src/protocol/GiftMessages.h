#pragma once
// The gift conversation of a room: giving a gift (20020) and its answer
// (20021), the room-wide broadcast of a given gift (9083), exchanging score
// into coins (20030) and its answer (20031), and the gift event shown in
// every room's chat (8009). The client writes the requests and reads the
// rest; the server the other way round, with the same layouts.
#include <cstdint>
#include <string>

#include "foundation/WireReader.h"
#include "foundation/WireWriter.h"
#include "protocol/Commands.h"
#include "protocol/GiftEvent.h"
#include "protocol/RoomHeader.h"

namespace kel {

// 20020, 80 bytes: header; 26 int32 receiver; 30 int32 gift id; 34 int32
// count; 38 zero; 39 string[40] dedication (the room window sends it empty).
struct SendGiftRequest {
    static constexpr int32_t kCode = cmd::kSendGift;
    static constexpr size_t kLength = 80;
    static constexpr size_t kDedicationMax = 40;
    RoomRequestHeader Head;
    int32_t ReceiverID = 0;
    int32_t GiftID = 0;
    int32_t Count = 0;
    std::string Dedication;
    void Write(WireWriter& w) const;
    bool Read(WireReader& r);
};

// 20021, 61 bytes: 16 int32 result; 20 int32 receiver (the key of the
// pending request); 59 int16 gifts actually given (result 6).
struct SendGiftAnswer {
    static constexpr int32_t kCode = cmd::kSendGiftAnswer;
    static constexpr size_t kLength = 61;
    int32_t Result = 0;
    int32_t ReceiverID = 0;
    int16_t Given = 0;
    void Write(WireWriter& w) const;
    bool Read(WireReader& r);
};

// 9083, 161 bytes: 8 giver; 16 receiver; 20 string[30] giver nick; 51
// string[30] receiver nick; 82 string[10] giver's level name; 93 string[10]
// receiver's level name; 104 gift id; 108 initial running total; 112
// count; 116 price per gift; 120 value per gift; 124 giver's coins after;
// 128 giver's score after; 132 receiver's coins after; 136 receiver's score
// after; 140 byte credited in coins; 141 string[4] unit word; 146
// string[10] gift name; 157 int32 kind (7: no personal notice).
struct GiftGiven {
    static constexpr int32_t kCode = cmd::kGiftReceived;
    static constexpr size_t kLength = 161;
    static constexpr int32_t kQuietKind = 7;
    int32_t GiverID = 0;
    int32_t ReceiverID = 0;
    std::string GiverNick;
    std::string ReceiverNick;
    std::string GiverLevel;
    std::string ReceiverLevel;
    int32_t GiftID = 0;
    int32_t TotalBefore = 0;
    int32_t Count = 0;
    int32_t PricePerGift = 0;
    int32_t ValuePerGift = 0;
    int32_t GiverCoinsAfter = 0;
    int32_t GiverScoreAfter = 0;
    int32_t ReceiverCoinsAfter = 0;
    int32_t ReceiverScoreAfter = 0;
    uint8_t CreditedInCoins = 0;
    std::string Unit;
    std::string GiftName;
    int32_t Kind = 0;
    void Write(WireWriter& w) const;
    bool Read(WireReader& r);
};

// 20030, 30 bytes: header; 26 int32 score to exchange.
struct ExchangeGiftRequest {
    static constexpr int32_t kCode = cmd::kExchangeGift;
    static constexpr size_t kLength = 30;
    RoomRequestHeader Head;
    int32_t Score = 0;
    void Write(WireWriter& w) const;
    bool Read(WireReader& r);
};

// 20031, 28 bytes: 8 int32 the user the request was registered under; 16
// int32 result; 20 int32 coins credited; 24 int32 score debited.
struct ExchangeGiftAnswer {
    static constexpr int32_t kCode = cmd::kExchangeGiftAnswer;
    static constexpr size_t kLength = 28;
    int32_t UserID = 0;
    int32_t Result = 0;
    int32_t CoinsCredited = 0;
    int32_t ScoreDebited = 0;
    void Write(WireWriter& w) const;
    bool Read(WireReader& r);
};

// 8009, 168 bytes: 16 one gift event record.
struct GiftEventNotice {
    static constexpr int32_t kCode = cmd::kGiftEvent;
    static constexpr size_t kLength = 16 + TGiftEvent::kLength;
    TGiftEvent Event;
    void Write(WireWriter& w) const;
    bool Read(WireReader& r);
};

} // namespace kel
