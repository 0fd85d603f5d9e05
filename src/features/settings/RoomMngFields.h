#pragma once
// What the room settings window shows, control by control, without the
// widgets: filled from a room record and turned back into the record that
// is saved. The window only moves these values in and out of its controls,
// so the mapping between record and controls is one piece of code.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "features/settings/WelcomeStyle.h"
#include "protocol/RoomInfo.h"
#include "protocol/UserKinds.h"

namespace kel {

// The room kind box: 普通房间, VIP房间, 主播房间, 合作房间 ↔ kinds 0, 1, 9, 8.
inline constexpr const char* kRoomKindItems[] = {"普通房间", "VIP房间", "主播房间", "合作房间"};
// The entry class box: item i lets in users of class kGuest + i and above.
inline constexpr const char* kMinUserTypeItems[] = {"游客用户", "注册用户", "VIP用户"};
// The chat bar boxes: item i is the bar value i.
inline constexpr const char* kChatBarItems[] = {"游客用户", "注册用户", "会员用户"};
// The gift speed box and the pacing period of each item in ms.
inline constexpr const char* kGiftSpeedItems[] = {"5朵/秒", "8朵/秒", "10朵/秒", "15朵/秒", "20朵/秒", "30朵/秒"};
inline constexpr int32_t kGiftPeriods[] = {200, 125, 100, 70, 50, 30};
// The automatic queue's minutes box.
inline constexpr const char* kMicTimeItems[] = {"1", "2", "3", "4", "5", "10", "15", "20", "30", "60"};

struct TRoomMngFields {
    std::string RoomId;                       // EdtRoomId, read-only
    std::string RoomName;                     // EdtRoomName
    std::string OwnerID;                      // edtRoomUserID
    std::array<std::string, 3> ViceOwners;    // bsEditSubRoom1..3
    bool OwnersEditable = false;              // writable owner fields and the kind box
    int RoomKind = -1;                        // CboRoomType item, -1 none
    bool NeedPassword = false;                // RdbIsNeedPws
    std::string Password;                     // EdtRoomPwd
    bool PasswordEnabled = false;
    int MaxUsers = 0;                         // valMaxUserCount, read-only
    int MinMoney = 0;                         // valMinMoney
    int MinUserType = -1;                     // CboMinUserType item
    int FlowerQty = 1;                        // valFlowerQtyPerMsg, 1..50
    std::string Note;                         // MemoRoomNote
    std::array<std::string, 3> Welcome;       // MemoRoomWelcome1..3
    int PublicBar = -1, PrivateBar = -1;      // cbbUserPub, cbbUserPri
    bool NoRegisteredOnMic = false;           // RdbReqPubMic
    int GiftSpeed = -1;                       // cboGift item, -1 none
    int RegisterChatTime = 0;                 // bsSEdtRegisterChatTime, 0..60
    TWelcomeFont Font;                        // the four font boxes
    bool AutoQueue = true;                    // bsCheckAutoSetMic
    std::vector<std::string> MicItems;        // bsComSetMicID: "1号公麦", ...
    int AutoQueueMic = -1;
    std::string MicTime = "5";                // bsComMicTime's text
    std::array<std::string, 4> BtnNames;      // bsBtnName1..4
    std::array<std::string, 4> Urls;          // bsUrl1..4

    // The password box is usable while the box is ticked.
    void NeedPasswordClicked(bool on) {
        NeedPassword = on;
        PasswordEnabled = on;
    }
    // The public-mic list is usable while the automatic queue is off.
    bool MicListEnabled() const { return !AutoQueue; }
};

// Sets every control from a record for a user of `user_type` with the
// room's `manager_level`. Controls whose value is not among their items
// keep what they held (a new window holds nothing).
void FillRoomSettings(TRoomMngFields& f, const TRoomInfo& room, int32_t user_type, int32_t manager_level);

// The record to save: every field the window edits, the rest zero (the
// server keeps its own values for those).
TRoomInfo SaveRoomSettings(const TRoomMngFields& f);

} // namespace kel
