#pragma once
// IRoomSession: what a room feature sees of one stay in a room. A feature
// (chat, mics, gifts, administration, ...) is a plain object of its own; it
// claims the room codes it handles, sends its requests through the session,
// looks users up in the directory, writes system lines and reads the own
// identity and rights. IRoomFeature is what the session tells its features
// about the stay. Both run on the loop's thread only.
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Loop.h"
#include "protocol/RoomHeader.h"
#include "protocol/RoomInfo.h"
#include "protocol/UserRecord.h"
#include "room/RoomContext.h"
#include "room/SubMenuItems.h"

namespace kel {

class TEventOverTime;
class TUserManage;
class TRoomUserLists;

// The two chat screens a system line can go to.
enum class TScreen : uint8_t { Private = 1, Public = 2 };

class IRoomSession {
public:
    using Block = std::vector<uint8_t>;
    using Handler = std::function<void(const Block& msg)>;

    virtual ~IRoomSession() = default;

    // ---- codes: the feature becomes the one owner of a room code; a code
    // claimed twice or not a room code throws (a mistake in the program).
    virtual void Own(int32_t code, std::string_view feature, Handler handler) = 0;

    // ---- requests
    // The one way a room request leaves: enciphered, reliable, to the room
    // server.
    virtual void SendRoomMessage(const std::vector<uint8_t>& plain) = 0;
    // The request header with the current connection values.
    virtual RoomRequestHeader Header() const = 0;
    // The request time-out tracker of the stay.
    virtual TEventOverTime& Waits() = 0;

    // ---- users
    virtual TUserManage& Directory() = 0;
    virtual const TUserManage& Directory() const = 0;
    virtual TRoomUserLists& Lists() = 0;
    // Users known to hold a mic (public or private).
    virtual std::set<int32_t>& OnMicUsers() = 0;
    virtual const std::set<int32_t>& OnMic() const = 0;
    // The user's chat is hidden by the own choice ("屏蔽聊天").
    virtual bool IsChatBlocked(int32_t user_id) const = 0;
    // The numbers of the temporary managers present (FTempManagers).
    virtual std::set<int32_t>& TempManagers() = 0;
    // A user is gone without a leave notice (removed by a manager): the
    // same cleanup as a user leaving, without the leave line. Nothing for a
    // user who is not in the directory.
    virtual void RemoveUser(int32_t user_id) = 0;
    // The server sent a user's new record: the lists are repainted and, for
    // the own user, the own values (type, level, rights, mic state) taken
    // over. True when it was the own record.
    virtual bool ModifyUserInfo(const TUserInfoUserMng& user) = 0;

    // ---- lines: `text` is plain text, escaped by the screen.
    virtual void SystemLine(TScreen screen, int kind, const std::string& prefix, const std::string& text) = 0;

    // ---- the own identity and rights, as the hall handed them over and
    // the server's own record later changed them
    virtual int32_t MyUserID() const = 0;
    virtual const std::string& MyNick() const = 0;
    virtual int32_t UserType() const = 0;
    virtual int32_t ManagerLevel() const = 0;
    virtual int32_t RightLevel() const = 0;
    virtual int32_t MicRight() const = 0;
    virtual uint8_t MicState() const = 0;
    virtual void SetMicState(uint8_t state) = 0;

    // ---- the room
    virtual const TRoomInfo& RoomInfo() const = 0;
    // The server sent the room record anew (settings answer or change);
    // everything that reads it goes by the new one from now on.
    virtual void SetRoomInfo(const TRoomInfo& room) = 0;
    // The gift feature pauses the room's gift pacing while it has nothing
    // to show and resumes it when something comes; resumed, the steps keep
    // the period they had from entering.
    virtual void SetGiftPacing(bool running) = 0;
    virtual const TRoomContext& Context() const = 0;
    virtual ILoop& Loop() = 0;
};

// What the session tells every feature that has joined it, in the order
// the features joined.
class IRoomFeature {
public:
    virtual ~IRoomFeature() = default;
    // The enter request has gone out.
    virtual void Entered() {}
    // A user left the room (`full` for 8016, which also ends his chat ban).
    virtual void UserLeft(int32_t user_id, bool full) {}
    // The stay ends: called before the leave request goes out.
    virtual void Closing() {}
    // An item of the user menu was chosen for a user in the room; true when
    // this feature has taken it.
    virtual bool MenuAction(int32_t user_id, SubMenuEnum item) { return false; }
};

} // namespace kel
