#pragma once
// The room conversation's administration: kicking (19003, answered by 19004,
// announced by 9005), forbidding chat (19111, 19112, 8007), forbidding a
// private mic (80031), appointing managers and temporary managers (19018,
// 19017, 9019, 9018, 8028), the manager changes of the user management
// window (80012, 80040, 8014, 80027) and its lists (80004/80005,
// 80007/80008, 80025/80026) and black-list changes (80006/80013, 80009).
// The server reads the requests and writes the answers with the same
// layouts.
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/WireReader.h"
#include "foundation/WireWriter.h"
#include "protocol/Commands.h"
#include "protocol/RoomHeader.h"
#include "protocol/RoomUserMessages.h"
#include "protocol/UserRecord.h"

namespace kel {

// The kinds of a kick (19003) and of the removal it causes (9005).
enum TKickKind : uint8_t { kKickOnly = 1, kKickAndBlackUser = 2, kKickAndBlackAddress = 3 };

// The operators of 9005 that are not users.
inline constexpr int32_t kRemovedReentered = -2;   // logged in to this room again elsewhere
inline constexpr int32_t kRemovedRoomClosed = -3;
inline constexpr int32_t kRemovedBySystem = -4;

// 19003, 31 bytes: header; 26 byte kind; 27 int32 target.
struct KickRequest {
    static constexpr int32_t kCode = cmd::kKickUser;
    static constexpr size_t kLength = 31;
    RoomRequestHeader Head;
    uint8_t Kind = kKickOnly;
    int32_t TargetID = 0;
    void Write(WireWriter& w) const;
    bool Read(WireReader& r);
};

// 19004 and 19112, 25 bytes: 16 int32 result; 20 byte status (19004) or 1
// when chat was allowed again (19112); 21 int32 target.
template <int32_t Code>
struct TargetAnswer {
    static constexpr int32_t kCode = Code;
    static constexpr size_t kLength = 25;
    int32_t Result = 0;
    uint8_t Status = 0;
    int32_t TargetID = 0;
    void Write(WireWriter& w) const;
    bool Read(WireReader& r);
};
using KickAnswer = TargetAnswer<cmd::kKickAnswer>;
using ForbidChatAnswer = TargetAnswer<cmd::kForbidChatAnswer>;

// Result codes of 19004.
enum TKickResult : int32_t { kKickDone = 0, kKickTargetAbsent = 1, kKickNoRight = 3, kKickGuestNotBlack = 4, kKickImmune = 6 };
// Statuses of 19004 that end the requester's own stay.
inline constexpr uint8_t kKickStatusRoomClosed = 4;
inline constexpr uint8_t kKickStatusElsewhere = 10;
// Result codes of 19112.
enum TForbidResult : int32_t { kForbidDone = 0, kForbidTargetAbsent = 1, kForbidNoRight = 2 };

// 9005 and 8007, 83 bytes: 8 int32 operator; 16 string[30] operator nick;
// 47 byte kind (9005) or action (8007: 0 forbidden, 1 allowed again); 48
// int32 subject; 52 string[30] subject nick.
template <int32_t Code>
struct SubjectNotice {
    static constexpr int32_t kCode = Code;
    static constexpr size_t kLength = 83;
    int32_t OperatorID = 0;
    std::string OperatorNick;
    uint8_t Kind = 0;
    int32_t SubjectID = 0;
    std::string SubjectNick;
    void Write(WireWriter& w) const;
    bool Read(WireReader& r);
};
using UserRemovedNotice = SubjectNotice<cmd::kUserRemoved>;
using ChatForbiddenNotice = SubjectNotice<cmd::kChatForbidden>;

// 19111, 31 bytes: header; 26 byte the target's current flag (0: forbid
// now, 1: allow again); 27 int32 target.
struct ForbidChatRequest {
    static constexpr int32_t kCode = cmd::kForbidChat;
    static constexpr size_t kLength = 31;
    RoomRequestHeader Head;
    uint8_t Forbidden = 0;
    int32_t TargetID = 0;
    void Write(WireWriter& w) const;
    bool Read(WireReader& r);
};

// 80031, 61 bytes: header; 26 int32 target; 30..60 zero.
struct ForbidPriMicRequest {
    static constexpr int32_t kCode = cmd::kForbidPriMic;
    static constexpr size_t kLength = 61;
    RoomRequestHeader Head;
    int32_t TargetID = 0;
    void Write(WireWriter& w) const;
    bool Read(WireReader& r);
};

// 19018 and 19017, 30 bytes: header; 26 int32 target.
template <int32_t Code>
struct AppointRequest {
    static constexpr int32_t kCode = Code;
    static constexpr size_t kLength = 30;
    RoomRequestHeader Head;
    int32_t TargetID = 0;
    void Write(WireWriter& w) const;
    bool Read(WireReader& r);
};
using AppointManagerRequest = AppointRequest<cmd::kAppointManager>;
using AppointTempManagerRequest = AppointRequest<cmd::kAppointTempManager>;

// 9019, 9018 and 8028, 143 bytes: 8 int32 operator; 16 string[30] operator
// nick; 47 the subject's new user record.
template <int32_t Code>
struct ManagerRecordNotice {
    static constexpr int32_t kCode = Code;
    static constexpr size_t kLength = 47 + TUserInfoUserMng::kLength;
    int32_t OperatorID = 0;
    std::string OperatorNick;
    TUserInfoUserMng User;
    void Write(WireWriter& w) const;
    bool Read(WireReader& r);
};
using ManagerAppointedNotice = ManagerRecordNotice<cmd::kManagerAppointed>;
using TempManagerAppointedNotice = ManagerRecordNotice<cmd::kTempManagerAppointed>;
using TempManagerDismissedNotice = ManagerRecordNotice<cmd::kTempManagerDismissed>;

// The actions of 80012, 80006, 80009 and 8014.
enum TListAction : int16_t { kListAdd = 1, kListRemove = 2 };

// 80012 and 80006, 32 bytes: header; 26 int16 action; 28 int32 user.
template <int32_t Code>
struct ListChangeRequest {
    static constexpr int32_t kCode = Code;
    static constexpr size_t kLength = 32;
    RoomRequestHeader Head;
    int16_t Action = kListAdd;
    int32_t UserID = 0;
    void Write(WireWriter& w) const;
    bool Read(WireReader& r);
};
using ManagerChangeRequest = ListChangeRequest<cmd::kChangeManager>;
using UserBlackListChangeRequest = ListChangeRequest<cmd::kChangeUserBlackList>;

// 80040, 22 bytes: 18 int32 result.
struct ManagerChangeRefused {
    static constexpr int32_t kCode = cmd::kManagerChangeRefused;
    static constexpr size_t kLength = 22;
    enum Result : int32_t { kHiddenUser = 1, kNoRight = 2, kGuest = 3, kAlreadyManager = 4 };
    int32_t Result = 0;
    void Write(WireWriter& w) const;
    bool Read(WireReader& r);
};

// 8014, 145 bytes: 8 int32 operator; 16 string[30] operator nick; 47 int16
// action (1 added, 2 removed); 49 the subject's new user record.
struct ManagerChangedNotice {
    static constexpr int32_t kCode = cmd::kManagerChanged;
    static constexpr size_t kLength = 49 + TUserInfoUserMng::kLength;
    int32_t OperatorID = 0;
    std::string OperatorNick;
    int16_t Action = kListAdd;
    TUserInfoUserMng User;
    void Write(WireWriter& w) const;
    bool Read(WireReader& r);
};

// 80027, 32 bytes: header; 26 int32 user; 30..31 zero.
struct DismissTempManagerRequest {
    static constexpr int32_t kCode = cmd::kDismissTempManager;
    static constexpr size_t kLength = 32;
    RoomRequestHeader Head;
    int32_t UserID = 0;
    void Write(WireWriter& w) const;
    bool Read(WireReader& r);
};

// 80004, 80007, 80025 (and 80010): the header only.
template <int32_t Code>
struct ListQuery {
    static constexpr int32_t kCode = Code;
    static constexpr size_t kLength = 26;
    RoomRequestHeader Head;
    void Write(WireWriter& w) const;
    bool Read(WireReader& r);
};
using UserBlackListQuery = ListQuery<cmd::kUserBlackListQuery>;
using AddressBlackListQuery = ListQuery<cmd::kAddressBlackListQuery>;
using TempManagerListQuery = ListQuery<cmd::kTempManagerListQuery>;

// 80005 and 80026: the layout of the manager list 80011.
using UserBlackList = NumberNickList<cmd::kUserBlackList>;
using TempManagerList = NumberNickList<cmd::kTempManagerList>;

// 80013, 32 bytes: 26 int16 result; 28 int32 user.
struct UserBlackListAnswer {
    static constexpr int32_t kCode = cmd::kChangeUserBlackListAnswer;
    static constexpr size_t kLength = 32;
    enum Result : int16_t { kAdded = 0, kIsManager = 1, kIsGuest = 2 };
    int16_t Result = kAdded;
    int32_t UserID = 0;
    void Write(WireWriter& w) const;
    bool Read(WireReader& r);
};

// 80008: 20 int32 count N; 24 N string[15] dotted IPv4 texts (16 bytes each).
struct AddressBlackList {
    static constexpr int32_t kCode = cmd::kAddressBlackList;
    static constexpr size_t kEntryLength = 16;
    // What one message carries at most (the list is cut when written).
    static constexpr size_t kMaxEntries = 4000;
    std::vector<std::string> Addresses;
    void Write(WireWriter& w) const;
    bool Read(WireReader& r);
};

// 80009, 44 bytes: header; 26 int16 action; 28 string[15] dotted IPv4 text.
struct AddressBlackListChangeRequest {
    static constexpr int32_t kCode = cmd::kChangeAddressBlackList;
    static constexpr size_t kLength = 44;
    RoomRequestHeader Head;
    int16_t Action = kListAdd;
    std::string Address;
    void Write(WireWriter& w) const;
    bool Read(WireReader& r);
};

} // namespace kel
