#pragma once
// The private mic conversation of a room: asking to watch a user's private
// mic (20091) and the owner's answer (20092), the failures and the start of
// watching (20090, 20097), a viewer stopping (21098) or being forbidden
// (21099), a new viewer (21100), the paid private mic's price (21101), its
// payment (21105) and answer (21106), the stop for lack of coins (19013)
// and a user who closed his video (8098). The client writes the requests
// and reads the rest; the server the other way round, with the same layouts.
//
// Several requests open with the short room header: the first 20 bytes of
// the room request header (signature, code, own number, room, room ticket),
// without the echo pair.
#include <cstdint>
#include <string>

#include "foundation/WireReader.h"
#include "foundation/WireWriter.h"
#include "protocol/Commands.h"
#include "protocol/RoomHeader.h"

namespace kel {

inline constexpr size_t kShortHeaderLength = 20;

// 20091 out, 64 bytes: header; 26 string[30] own nick; 57 int32 owner; 61..63 zero.
struct WatchRequest {
    static constexpr int32_t kCode = cmd::kWatchPriMic;
    static constexpr size_t kLength = 64;
    RoomRequestHeader Head;
    std::string NickName;
    int32_t OwnerID = 0;
    void Write(WireWriter& w) const;
    bool Read(WireReader& r);
};

// 20091 in, 64 bytes: 26 string[30] requester nick; 57 int32 requester; 63
// byte non-zero when the owner must confirm.
struct WatchNotice {
    static constexpr int32_t kCode = cmd::kWatchPriMic;
    static constexpr size_t kLength = 64;
    std::string NickName;
    int32_t RequesterID = 0;
    uint8_t MustConfirm = 0;
    void Write(WireWriter& w) const;
    bool Read(WireReader& r);
};

// 20092 out, 56 bytes: short header; 20 string[30] own nick; 51 int32
// requester; 55 byte 1 accepted, 0 refused.
struct WatchAnswerRequest {
    static constexpr int32_t kCode = cmd::kWatchPriMicAnswer;
    static constexpr size_t kLength = 56;
    RoomRequestHeader Head;  // the echo pair is not sent
    std::string NickName;
    int32_t RequesterID = 0;
    uint8_t Accepted = 0;
    void Write(WireWriter& w) const;
    bool Read(WireReader& r);
};

// 20092 in, 56 bytes: 8 int32 requester (the viewer it is for); 20
// string[30] owner nick; 51 int32 owner; 55 byte non-zero when accepted.
struct WatchAnswer {
    static constexpr int32_t kCode = cmd::kWatchPriMicAnswer;
    static constexpr size_t kLength = 56;
    int32_t ViewerID = 0;
    std::string OwnerNick;
    int32_t OwnerID = 0;
    uint8_t Accepted = 0;
    void Write(WireWriter& w) const;
    bool Read(WireReader& r);
};

// 20090, 59 bytes: 51 int32 owner (the key of the pending request); 55 int32 reason.
struct WatchFailed {
    static constexpr int32_t kCode = cmd::kWatchPriMicFailed;
    static constexpr size_t kLength = 59;
    static constexpr int32_t kOffline = 1;     // the owner is gone or off his private mic
    static constexpr int32_t kNotFriend = 2;   // a friends-only mic
    static constexpr int32_t kRefused = 3;     // the owner said no
    static constexpr int32_t kForbidden = 4;   // the owner forbade this viewer, or the room forbids private mics
    int32_t OwnerID = 0;
    int32_t Reason = 0;
    void Write(WireWriter& w) const;
    bool Read(WireReader& r);
};

// 20097, 62 bytes: 8 int32 viewer; 20 string[30] owner nick; 51 int32
// owner; 55 the owner's mic state; 56 int32 relay address (network order);
// 60 int16 relay port.
struct WatchStart {
    static constexpr int32_t kCode = cmd::kWatchPriMicStart;
    static constexpr size_t kLength = 62;
    int32_t ViewerID = 0;
    std::string OwnerNick;
    int32_t OwnerID = 0;
    uint8_t State = 0;
    uint32_t MediaIp = 0;
    uint16_t MediaPort = 0;
    void Write(WireWriter& w) const;
    bool Read(WireReader& r);
};

// 21098 out, 61 bytes: short header; 20..56 zero; 57 int32 the watched user.
struct StopWatchRequest {
    static constexpr int32_t kCode = cmd::kStopWatchPriMic;
    static constexpr size_t kLength = 61;
    RoomRequestHeader Head;
    int32_t OwnerID = 0;
    void Write(WireWriter& w) const;
    bool Read(WireReader& r);
};

// 21098 in, 61 bytes: 57 int32 the viewer who stopped.
struct ViewerStopped {
    static constexpr int32_t kCode = cmd::kStopWatchPriMic;
    static constexpr size_t kLength = 61;
    int32_t ViewerID = 0;
    void Write(WireWriter& w) const;
    bool Read(WireReader& r);
};

// 21099 out, 61 bytes: short header; 20..25 zero; 26 string[30] own nick;
// 57 int32 the viewer.
struct ForbidViewerRequest {
    static constexpr int32_t kCode = cmd::kForbidPriMicViewer;
    static constexpr size_t kLength = 61;
    RoomRequestHeader Head;
    std::string NickName;
    int32_t ViewerID = 0;
    void Write(WireWriter& w) const;
    bool Read(WireReader& r);
};

// 21099 in, 61 bytes: 8 int32 viewer; 26 string[30] owner nick; 57 int32 owner.
struct ViewerForbidden {
    static constexpr int32_t kCode = cmd::kForbidPriMicViewer;
    static constexpr size_t kLength = 61;
    int32_t ViewerID = 0;
    std::string OwnerNick;
    int32_t OwnerID = 0;
    void Write(WireWriter& w) const;
    bool Read(WireReader& r);
};

// 21100, 55 bytes: 16 int32 1 when the owner may not forbid this viewer;
// 20 int32 viewer; 24 string[30] viewer nick.
struct NewViewer {
    static constexpr int32_t kCode = cmd::kNewPriMicViewer;
    static constexpr size_t kLength = 55;
    int32_t Unforbiddable = 0;
    int32_t ViewerID = 0;
    std::string NickName;
    void Write(WireWriter& w) const;
    bool Read(WireReader& r);
};

// 21101, 28 bytes: 16 int32 owner; 20 int32 gift id; 24 int32 count.
struct PaidMicPrice {
    static constexpr int32_t kCode = cmd::kPaidPriMicPrice;
    static constexpr size_t kLength = 28;
    int32_t OwnerID = 0;
    int32_t GiftID = 0;
    int32_t Count = 0;
    void Write(WireWriter& w) const;
    bool Read(WireReader& r);
};

// 21105, 43 bytes: short header; 20 int32 owner; 24 int32 gift id; 28
// int32 count; 32 int32 echo value; 36 int16 echo word; 38..42 zero.
struct PayPaidMicRequest {
    static constexpr int32_t kCode = cmd::kPayPriMic;
    static constexpr size_t kLength = 43;
    RoomRequestHeader Head;  // the echo pair travels at 32
    int32_t OwnerID = 0;
    int32_t GiftID = 0;
    int32_t Count = 0;
    void Write(WireWriter& w) const;
    bool Read(WireReader& r);
};

// 21106, 43 bytes: 38 int32 the viewer's coins; 42 byte result (0 paid,
// 1 no longer a paid mic, 19 not enough coins).
struct PayPaidMicAnswer {
    static constexpr int32_t kCode = cmd::kPayPriMicAnswer;
    static constexpr size_t kLength = 43;
    static constexpr uint8_t kPaid = 0;
    static constexpr uint8_t kNotPaidMic = 1;
    static constexpr uint8_t kNoCoins = 19;
    int32_t Coins = 0;
    uint8_t Result = 0;
    void Write(WireWriter& w) const;
    bool Read(WireReader& r);
};

// 19013, 92 bytes: 8 int32 viewer; 12 string[30] viewer nick; 57 int32
// owner; 61 string[30] owner nick.
struct PaidMicStopped {
    static constexpr int32_t kCode = cmd::kPaidPriMicStopped;
    static constexpr size_t kLength = 92;
    int32_t ViewerID = 0;
    std::string ViewerNick;
    int32_t OwnerID = 0;
    std::string OwnerNick;
    void Write(WireWriter& w) const;
    bool Read(WireReader& r);
};

// 8098, 47 bytes: 8 int32 user; 16 string[30] nick.
struct VideoClosed {
    static constexpr int32_t kCode = cmd::kVideoClosed;
    static constexpr size_t kLength = 47;
    int32_t UserID = 0;
    std::string NickName;
    void Write(WireWriter& w) const;
    bool Read(WireReader& r);
};

} // namespace kel
