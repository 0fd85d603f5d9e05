// The server at rest on virtual time: with rooms in memory and nobody in
// them no timer is armed; a login, a public mic with a time limit or a chat
// ban brings the periodic checks back, the expiry falls on the tick it
// always did, and the checks sleep again once nothing is left.
#include "ServiceFixture.h"

#include "admin/AdminService.h"
#include "protocol/AdminMessages.h"
#include "protocol/MicNotices.h"
#include "protocol/MicRequests.h"
#include "protocol/RoomMessages.h"

namespace kel::server::test {
namespace {

// The fixture starts at tick 1000; the checks' grids count from there.
constexpr Tick kStart = 1000;

class IdleChecksTest : public ServiceFixture {
protected:
    void AdvanceTo(Tick tick) { loop.AdvanceBy(static_cast<uint32_t>(TickDiff(tick, loop.Now()))); }
    void LeaveRoom(uint16_t port, const RoomRequestHeader& h) {
        LeaveRoomRequest r;
        r.Head = h;
        ToRoom(1, port, r);
    }
    bool GroupArmed() { return rooms[0]->Rooms().Checks().Armed(); }
};

TEST_F(IdleChecksTest, AnEmptyCommunityArmsNoTimer) {
    EXPECT_FALSE(loop.TimersArmed());
    // A guest in the hall (never timed out) and a room loaded, entered and left.
    Login(5003, 0, "");
    RoomRequestHeader h = EnterRoom(6001, 10001, "pass10001", 1001);
    EXPECT_TRUE(GroupArmed()) << "a stay is watched";
    LeaveRoom(6001, h);
    AdvanceTo(kStart + cfg.SessionCheckMs);
    EXPECT_FALSE(loop.TimersArmed()) << "the room is empty: the stay check sleeps after one look";
    EXPECT_NE(rooms[0]->Rooms().FindRoom(1001), nullptr) << "the room stays in memory";
    out.Take();
    loop.AdvanceBy(3600 * 1000);
    EXPECT_TRUE(out.Take().empty());
    EXPECT_FALSE(loop.TimersArmed());
}

TEST_F(IdleChecksTest, ASilentLoginEndsOnTheCheckGridAndTheCheckSleepsWithIt) {
    AdvanceTo(kStart + 1234);
    LoginAnswer a = Login(5001, 10001, Md5Hex("pass10001"));
    ASSERT_TRUE(a.ErrorText.empty());
    EXPECT_EQ(loop.MsUntilNextTimer(), 5000 - 1234) << "the five-second check, on its grid";
    // Silent for more than 300 s at the first five-second tick past 301234 + 1000.
    const Tick ends = kStart + 61 * 5000;
    AdvanceTo(ends - 1);
    EXPECT_TRUE(loop.TimersArmed());
    AdvanceTo(ends);
    EXPECT_FALSE(loop.TimersArmed()) << "the one session went at this tick, and the check with it";
    RoomQuery q;
    q.UserID = 10001;
    q.Connection = a.Connection;
    q.RoomID = 1001;
    ToHall(5001, q);
    auto gone = Only<RoomQueryAnswer>(out.Take(), 5001);
    ASSERT_TRUE(gone);
    EXPECT_EQ(gone->Status, 3);
}

TEST_F(IdleChecksTest, MicTimeIsCheckedOnlyWhileASlotIsHeld) {
    cfg.SessionTimeoutMs = 24 * 3600 * 1000;
    auto room = db->FindRoom(1001);
    ASSERT_TRUE(room);
    room->Info.AutoQueueOff = 0;
    room->Info.AutoQueueMinutes = 1;
    rooms[0]->SaveRoom(*room);
    RoomRequestHeader h = EnterRoom(6001, 10001, "pass10001", 1001);
    AdvanceTo(kStart + 1500);
    EXPECT_EQ(loop.MsUntilNextTimer(), 3500) << "only the stay check, every five seconds";

    MicRequest ask;
    ask.Head = h;
    ask.State = 1;
    ToRoom(1, 6001, ask);
    ASSERT_EQ(rooms[0]->Mics().SlotHolder(1001, 0), 10001);
    EXPECT_EQ(loop.MsUntilNextTimer(), 500) << "the mic time check, on its second grid";
    out.Take();
    // A minute on the mic from tick 2500 is up at the first second tick past 62500.
    AdvanceTo(kStart + 61999);
    EXPECT_FALSE(Only<MicDown>(out.Take(), 6001));
    AdvanceTo(kStart + 62000);
    auto down = Only<MicDown>(out.Take(), 6001);
    ASSERT_TRUE(down);
    EXPECT_EQ(down->Reason, 1);
    EXPECT_EQ(loop.MsUntilNextTimer(), 3000) << "the mic check sleeps: next is the stay check at 66000";

    // A slot held without a time limit is counted too, until it is left.
    ToRoom(1, 6001, ask);
    EXPECT_EQ(loop.MsUntilNextTimer(), 1000);
    LeaveRoom(6001, h);
    AdvanceTo(kStart + 70000);
    EXPECT_FALSE(GroupArmed());
    EXPECT_FALSE(loop.TimersArmed());
}

TEST_F(IdleChecksTest, AChatBanIsWatchedUntilItIsLifted) {
    cfg.SessionTimeoutMs = 2 * AdminService::kChatBanMs;
    RoomRequestHeader owner = EnterRoom(7000, 10000, "admin10000", 1001);
    RoomRequestHeader a = EnterRoom(7001, 10001, "pass10001", 1001);
    AdvanceTo(kStart + 2700);
    EXPECT_EQ(loop.MsUntilNextTimer(), 2300);
    ForbidChatRequest f;
    f.Head = owner;
    f.TargetID = 10001;
    f.Forbidden = 0;
    ToRoom(1, 7000, f);
    ASSERT_EQ(rooms[0]->Admin().ChatBans(), 1u);
    EXPECT_EQ(loop.MsUntilNextTimer(), 300) << "the ban check, on its second grid";
    out.Take();
    const Tick lifted = kStart + 2700 + AdminService::kChatBanMs + 300;
    AdvanceTo(lifted - 1);
    EXPECT_FALSE(Only<ChatForbiddenNotice>(out.Take(), 7001));
    AdvanceTo(lifted);
    auto n = Only<ChatForbiddenNotice>(out.Take(), 7001);
    ASSERT_TRUE(n);
    EXPECT_EQ(n->Kind, 1);
    EXPECT_EQ(rooms[0]->Admin().ChatBans(), 0u);
    EXPECT_EQ(loop.MsUntilNextTimer(), 2000) << "back to the stay check alone";
    LeaveRoom(7000, owner);
    LeaveRoom(7001, a);
    loop.AdvanceBy(5000);
    EXPECT_FALSE(loop.TimersArmed());
}

} // namespace
} // namespace kel::server::test
