#pragma once
// The room settings and notices: asking for the room record (80001) and its
// answer (80002), saving an edited record (80003), the broadcast that the
// record changed (8013), posting a notice (10187) and the notice broadcast
// (8888). Notice text travels as GBK behind an int32 length; a length that
// is negative, beyond the bytes present or above kMaxNoticeText makes the
// reader refuse the message.
#include <cstdint>
#include <string>

#include "foundation/WireReader.h"
#include "foundation/WireWriter.h"
#include "protocol/Commands.h"
#include "protocol/RoomHeader.h"
#include "protocol/RoomInfo.h"

namespace kel {

// The longest notice text, in wire (GBK) bytes.
inline constexpr size_t kMaxNoticeText = 1000;

// 80001, the header only: ask for the room record.
struct RoomSettingsQuery {
    static constexpr int32_t kCode = cmd::kRoomSettingsQuery;
    static constexpr size_t kLength = 26;
    RoomRequestHeader Head;
    void Write(WireWriter& w) const;
    bool Read(WireReader& r);
};

// 80002, 1476 bytes: 20 the room record.
struct RoomSettingsAnswer {
    static constexpr int32_t kCode = cmd::kRoomSettings;
    static constexpr size_t kLength = 20 + TRoomInfo::kLength;
    TRoomInfo Room;
    void Write(WireWriter& w) const;
    bool Read(WireReader& r);
};

// 80003, 1482 bytes: header; 26 the edited room record.
struct RoomSettingsSave {
    static constexpr int32_t kCode = cmd::kSaveRoomSettings;
    static constexpr size_t kLength = 26 + TRoomInfo::kLength;
    RoomRequestHeader Head;
    TRoomInfo Room;
    void Write(WireWriter& w) const;
    bool Read(WireReader& r);
};

// 8013, 1472 bytes: 16 the changed room record.
struct RoomInfoChanged {
    static constexpr int32_t kCode = cmd::kRoomSettingsChanged;
    static constexpr size_t kLength = 16 + TRoomInfo::kLength;
    TRoomInfo Room;
    void Write(WireWriter& w) const;
    bool Read(WireReader& r);
};

// 10187, 65 + L bytes: header; 26..29 zero; 30 string[30] own nick; 61
// int32 L; 65 L bytes of notice text.
struct RoomNoticeRequest {
    static constexpr int32_t kCode = cmd::kPublishNotice;
    static constexpr size_t kFixedLength = 65;
    RoomRequestHeader Head;
    std::string NickName;
    std::string Text;  // UTF-8; written as at most kMaxNoticeText GBK bytes
    void Write(WireWriter& w) const;
    bool Read(WireReader& r);
};

// 8888, 55 + L bytes: 8 int32 poster; 20 string[30] poster's nick; 51 int32
// L; 55 L bytes of notice text.
struct RoomNoticeBroadcast {
    static constexpr int32_t kCode = cmd::kRoomNoticeBroadcast;
    static constexpr size_t kFixedLength = 55;
    int32_t PosterID = 0;
    std::string PosterNick;
    std::string Text;
    void Write(WireWriter& w) const;
    bool Read(WireReader& r);
};

} // namespace kel
