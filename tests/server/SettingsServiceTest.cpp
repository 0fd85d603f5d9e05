// The room server's settings and notices: who may ask for, change and
// announce what; the merge that keeps every field a settings window does
// not edit (and every value the room cannot use); the record kept across a
// restart and sent to the room; notices from the server's own records.
#include "ServiceFixture.h"

#include "protocol/RoomSettingsMessages.h"
#include "settings/SettingsService.h"

namespace kel::server::test {
namespace {

class SettingsServiceTest : public ServiceFixture {
protected:
    // Logs a user into a room and returns his request header; user 10000 uses the password
    // "admin10000", every other user "pass" followed by his number, and the room defaults to 1001.
    RoomRequestHeader Stay(uint16_t port, int32_t user, int32_t room_id = 1001) {
        return EnterRoom(port, user, user == 10000 ? "admin10000" : "pass" + std::to_string(user), room_id);
    }
    const TRoomInfo& Stored(int32_t room_id = 1001) { return rooms[0]->Rooms().FindRoom(room_id)->Info(); }
    // What a settings window sends: the fields it edits, zero elsewhere.
    static TRoomInfo FromWindow(const TRoomInfo& shown) {
        // Fields not assigned below keep TRoomInfo's defaults, so a save built here also tests how
        // the merge treats fields a window never sends, such as GiftSwitch.
        TRoomInfo r;
        r.ServerGroup = 0;
        r.MicCount = 0;
        r.RoomID = shown.RoomID;
        r.RoomName = shown.RoomName;
        r.RoomKind = shown.RoomKind;
        r.OwnerID = shown.OwnerID;
        r.ViceOwners = shown.ViceOwners;
        r.NeedPassword = shown.NeedPassword;
        r.Password = shown.Password;
        r.Description = shown.Description;
        r.MaxUsers = shown.MaxUsers;
        r.MinUserClass = shown.MinUserClass;
        r.MinBalance = shown.MinBalance;
        r.GiftPacingMs = 0;  // no speed item for the stored period
        r.GiftPacingStep = shown.GiftPacingStep;
        r.PublicChatBar = shown.PublicChatBar;
        r.PrivateChatBar = shown.PrivateChatBar;
        r.NoRegisteredOnMic = shown.NoRegisteredOnMic;
        r.AutoQueueOff = shown.AutoQueueOff;
        r.AutoQueueMic = shown.AutoQueueMic;
        r.AutoQueueMinutes = shown.AutoQueueMinutes;
        r.LinkCaptions = shown.LinkCaptions;
        r.LinkTargets = shown.LinkTargets;
        r.WelcomeTexts = shown.WelcomeTexts;
        r.RegisteredChatWaitS = shown.RegisteredChatWaitS;
        r.WelcomeStyle = shown.WelcomeStyle;
        return r;
    }
    RoomSettingsSave Save(const RoomRequestHeader& h, const TRoomInfo& r) {
        RoomSettingsSave s;
        s.Head = h;
        s.Room = r;
        return s;
    }
    // Serializes a record with its own Write, so the tests compare every written field at once,
    // byte for byte, instead of field by field.
    static std::vector<uint8_t> Bytes(const TRoomInfo& r) {
        WireWriter w;
        r.Write(w);
        return w.Take();
    }
};

TEST_F(SettingsServiceTest, OnlyThoseWithTheRightAskChangeOrPost) {
    const RoomRequestHeader member = Stay(7001, 10001);   // registered
    const RoomRequestHeader manager = Stay(7005, 10005);  // manager of 1001: notices, no settings
    const RoomRequestHeader owner = Stay(7000, 10000);    // staff, owner
    // Clears the traffic from the three entries so that each later Take holds only the answer to
    // one request.
    out.Take();
    const std::vector<uint8_t> before = Bytes(Stored());
    TRoomInfo changed = FromWindow(Stored());
    changed.RoomName = "被改了";
    changed.PublicChatBar = 2;

    // Each row says whether that user's settings query gets an answer and whether his notice is
    // broadcast; the owner is last, so the forged saves of the earlier rows are checked against an
    // unchanged record.
    struct Row {
        const char* who;
        uint16_t port;
        RoomRequestHeader head;
        bool settings, notices;
    } rows[] = {
        {"member", 7001, member, false, false},
        {"manager", 7005, manager, false, true},
        {"owner", 7000, owner, true, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.who);
        RoomSettingsQuery q;
        q.Head = r.head;
        ToRoom(1, r.port, q);
        auto sent = out.Take();
        auto answer = Only<RoomSettingsAnswer>(sent, r.port);
        EXPECT_EQ(answer.has_value(), r.settings);
        if (answer) {
            // The answer carries the stored record exactly as it is, since no save has happened
            // yet.
            EXPECT_EQ(Bytes(answer->Room), before);
        }

        RoomNoticeRequest n;
        n.Head = r.head;
        // A made-up nick: the broadcast must carry the poster's number and not this name.
        n.NickName = "forged";
        n.Text = "今晚8点开会";
        ToRoom(1, r.port, n);
        sent = out.Take();
        size_t notices = 0;
        for (const auto& s : sent) {
            auto b = Decode<RoomNoticeBroadcast>(s.Plain);
            if (!b) continue;
            ++notices;
            EXPECT_EQ(b->PosterID, r.head.UserID);
            EXPECT_NE(b->PosterNick, "forged");
            EXPECT_EQ(b->Text, "今晚8点开会");
        }
        // The room holds three stays, so a permitted notice goes out three times, once to each.
        EXPECT_EQ(notices, r.notices ? 3u : 0u);  // everybody, the poster too

        if (!r.settings) {
            // A save from a user without the settings right gives no reply at all and leaves the
            // stored bytes as they were.
            ToRoom(1, r.port, Save(r.head, changed));
            EXPECT_TRUE(out.Take().empty());
            EXPECT_EQ(Bytes(Stored()), before);
        }
    }
    // A blank notice reaches nobody.
    RoomNoticeRequest blank;
    blank.Head = owner;
    // Text made only of spaces and tabs counts as blank, even from the owner.
    blank.Text = " \t ";
    ToRoom(1, 7000, blank);
    EXPECT_TRUE(out.Take().empty());
}

TEST_F(SettingsServiceTest, ASaveKeepsEveryFieldTheWindowDoesNotEditAndTellsTheRoom) {
    const RoomRequestHeader owner = Stay(7000, 10000);
    Stay(7001, 10001);
    out.Take();
    const TRoomInfo old = Stored();
    TRoomInfo edited = FromWindow(old);
    edited.RoomName = "新大厅";
    edited.Description = "新说明";
    edited.PublicChatBar = 1;
    edited.GiftPacingStep = 20;
    edited.WelcomeTexts[2] = "第三句";
    edited.NeedPassword = 1;
    edited.Password = "9999";
    ToRoom(1, 7000, Save(owner, edited));

    // The expected record is the old one with only the window's edits applied; every field the
    // window sent as zero or default must come from the old record.
    TRoomInfo want = old;
    want.RoomName = "新大厅";
    want.Description = "新说明";
    want.PublicChatBar = 1;
    want.GiftPacingStep = 20;
    want.WelcomeTexts[2] = "第三句";
    want.NeedPassword = 1;
    want.Password = "9999";
    EXPECT_EQ(Bytes(Stored()), Bytes(want));
    EXPECT_EQ(Stored().ServerGroup, 1);
    EXPECT_EQ(Stored().MicCount, 3);
    // GiftPacingMs was sent as 0 by FromWindow and still reads 500, the stored value.
    EXPECT_EQ(Stored().GiftPacingMs, 500);
    EXPECT_EQ(Stored().GiftSwitch, 1);

    // Everybody hears of it; only those who may change it see the password.
    auto sent = out.Take();
    auto to_owner = Only<RoomInfoChanged>(sent, 7000);
    auto to_member = Only<RoomInfoChanged>(sent, 7001);
    ASSERT_TRUE(to_owner && to_member);
    EXPECT_EQ(Bytes(to_owner->Room), Bytes(want));
    // The member has no settings right, so his copy of the change has the password emptied while
    // the name still arrives.
    EXPECT_EQ(to_member->Room.Password, "");
    EXPECT_EQ(to_member->Room.RoomName, "新大厅");

    // Kept across a restart.
    CloseServices();
    // After the services are reopened, the record is read back from storage and must equal the
    // expected bytes.
    OpenServices();
    Stay(7000, 10000);
    EXPECT_EQ(Bytes(Stored()), Bytes(want));
}

TEST_F(SettingsServiceTest, OwnershipFieldsNeedMoreThanTheSettingsRight) {
    // The vice owner of 1002 may change its settings but not who owns it.
    const RoomRequestHeader vice = Stay(7006, 10006, 1002);
    out.Take();
    const TRoomInfo old = Stored(1002);
    TRoomInfo edited = FromWindow(old);
    edited.OwnerID = 10006;
    edited.ViceOwners = {0, 0, 0};
    edited.RoomKind = 9;
    edited.Password = "mine";
    edited.RoomName = "我的房间";
    ToRoom(1, 7006, Save(vice, edited));
    EXPECT_EQ(Stored(1002).OwnerID, 10000);
    EXPECT_EQ(Stored(1002).ViceOwners[0], 10006);
    EXPECT_EQ(Stored(1002).RoomKind, old.RoomKind);
    EXPECT_EQ(Stored(1002).Password, old.Password);
    // The room name is an ordinary setting, so the vice owner's change of it is kept.
    EXPECT_EQ(Stored(1002).RoomName, "我的房间");
    // A record for another room is no save of this one.
    edited.RoomID = 1001;
    edited.RoomName = "别的";
    ToRoom(1, 7006, Save(vice, edited));
    EXPECT_EQ(Stored(1002).RoomName, "我的房间");
}

// Each row puts one field out of range, for example a gift step of 0 or 51, a wait of 61 seconds
// or a head-count of 5 against a stored 500; the merge must then give back the stored record
// unchanged.
TEST(SettingsMerge, ValuesTheRoomCannotUseKeepTheStoredOnes) {
    TRoomInfo stored;
    stored.RoomKind = 1;
    stored.OwnerID = 10000;
    stored.MicCount = 3;
    stored.MinUserClass = 2;
    stored.MinBalance = 10;
    stored.GiftPacingMs = 100;
    stored.GiftPacingStep = 10;
    stored.PublicChatBar = 1;
    stored.PrivateChatBar = 1;
    stored.AutoQueueMic = 1;
    stored.AutoQueueMinutes = 5;
    stored.RegisteredChatWaitS = 30;
    stored.MaxUsers = 500;
    struct Row {
        const char* field;
        void (*spoil)(TRoomInfo&);
    } rows[] = {
        {"kind", [](TRoomInfo& r) { r.RoomKind = -1; }},
        {"kind 5", [](TRoomInfo& r) { r.RoomKind = 5; }},
        {"owner", [](TRoomInfo& r) { r.OwnerID = -4; }},
        {"entry class", [](TRoomInfo& r) { r.MinUserClass = 9; }},
        {"balance", [](TRoomInfo& r) { r.MinBalance = -1; }},
        {"no speed", [](TRoomInfo& r) { r.GiftPacingMs = 0; }},
        {"speed", [](TRoomInfo& r) { r.GiftPacingMs = 5; }},
        {"step", [](TRoomInfo& r) { r.GiftPacingStep = 0; }},
        {"step", [](TRoomInfo& r) { r.GiftPacingStep = 51; }},
        {"public bar", [](TRoomInfo& r) { r.PublicChatBar = -1; }},
        {"private bar", [](TRoomInfo& r) { r.PrivateChatBar = 3; }},
        {"queue mic", [](TRoomInfo& r) { r.AutoQueueMic = 255; }},
        {"minutes", [](TRoomInfo& r) { r.AutoQueueMinutes = 0; }},
        {"wait", [](TRoomInfo& r) { r.RegisteredChatWaitS = 61; }},
        {"head-count", [](TRoomInfo& r) { r.MaxUsers = 5; }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.field);
        // Starts from the stored record, so the spoiled field is the only one that differs.
        TRoomInfo edited = stored;
        row.spoil(edited);
        // The merge takes the stored record, the edited one and a flag, here always true.
        const TRoomInfo merged = SettingsService::Merge(stored, edited, true);
        WireWriter a, b;
        merged.Write(a);
        stored.Write(b);
        // The written bytes of the merged record and the stored one must match, so the merge may
        // not change any other field either.
        EXPECT_EQ(a.Data(), b.Data());
    }
}

} // namespace
} // namespace kel::server::test
