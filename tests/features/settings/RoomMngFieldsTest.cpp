// The settings window's controls against the room record: every field the
// window edits goes from the record into its control and back into the
// saved record unchanged; the fields it does not edit go out as zero; the
// controls' rules for values outside their items and for the manager level.
#include <gtest/gtest.h>

#include "features/settings/RoomMngFields.h"
#include "foundation/WireWriter.h"

namespace kel {
namespace {

TRoomInfo Edited() {
    TRoomInfo r;
    r.RoomID = 1001;
    r.RoomName = "欢乐大厅";
    r.RoomKind = 8;
    r.OwnerID = 10000;
    r.ViceOwners = {10006, 0, 10007};
    r.NeedPassword = 1;
    r.Password = "1234";
    r.ServerGroup = 2;
    r.ShortText = "ab";
    r.Description = "人气房间";
    r.MicCount = 3;
    r.MaxUsers = 500;
    r.MinUserClass = 3;
    r.MinBalance = 50;
    r.GiftPacingMs = 70;
    r.GiftPacingStep = 12;
    r.PublicChatBar = 1;
    r.PrivateChatBar = 2;
    r.NoRegisteredOnMic = 1;
    r.AutoQueueOff = 1;
    r.AutoQueueMic = 2;
    r.AutoQueueMinutes = 15;
    r.LinkCaptions = {"充值", "帮助", "主页", "大厅"};
    r.LinkTargets = {"http://a/2", "http://a/3", "http://a/1", "http://a/4"};
    r.WelcomeTexts = {"欢迎", "文明聊天", "再见"};
    r.RegisteredChatWaitS = 30;
    r.WelcomeStyle = "font:italic 14pt黑体;color:#00FF00";
    r.GiftSwitch = 1;
    return r;
}

TRoomInfo RoundTrip(const TRoomInfo& r, int32_t type = 9, int32_t level = 2) {
    TRoomMngFields f;
    FillRoomSettings(f, r, type, level);
    return SaveRoomSettings(f);
}

std::vector<uint8_t> Bytes(const TRoomInfo& r) {
    WireWriter w;
    r.Write(w);
    return w.Take();
}

TEST(RoomMngFields, EveryEditedFieldComesBackAndTheRestGoesOutAsZero) {
    const TRoomInfo in = Edited();
    TRoomInfo expected = in;
    // Not shown by the window: sent as zero, the server keeps its own.
    expected.ServerGroup = 0;
    expected.ShortText.clear();
    expected.MicCount = 0;
    expected.GiftSwitch = 0;
    EXPECT_EQ(Bytes(RoundTrip(in)), Bytes(expected));

    // Each field on its own, so that one that does not travel shows by name.
    struct Row {
        const char* field;
        void (*set)(TRoomInfo&);
    } rows[] = {
        {"name", [](TRoomInfo& r) { r.RoomName = "新名字"; }},
        {"kind 0", [](TRoomInfo& r) { r.RoomKind = 0; }},
        {"kind 1", [](TRoomInfo& r) { r.RoomKind = 1; }},
        {"kind 9", [](TRoomInfo& r) { r.RoomKind = 9; }},
        {"owner", [](TRoomInfo& r) { r.OwnerID = 42; }},
        {"vice owner 2", [](TRoomInfo& r) { r.ViceOwners[1] = 43; }},
        {"no password", [](TRoomInfo& r) { r.NeedPassword = 0; r.Password.clear(); }},
        {"description", [](TRoomInfo& r) { r.Description = "说明"; }},
        {"entry class registered", [](TRoomInfo& r) { r.MinUserClass = 2; }},
        {"entry class everybody", [](TRoomInfo& r) { r.MinUserClass = 1; }},
        {"balance", [](TRoomInfo& r) { r.MinBalance = 0; }},
        {"speed 200", [](TRoomInfo& r) { r.GiftPacingMs = 200; }},
        {"speed 30", [](TRoomInfo& r) { r.GiftPacingMs = 30; }},
        {"step", [](TRoomInfo& r) { r.GiftPacingStep = 50; }},
        {"public bar", [](TRoomInfo& r) { r.PublicChatBar = 0; }},
        {"private bar", [](TRoomInfo& r) { r.PrivateChatBar = 1; }},
        {"registered on mic", [](TRoomInfo& r) { r.NoRegisteredOnMic = 0; }},
        {"auto queue on", [](TRoomInfo& r) { r.AutoQueueOff = 0; }},
        {"queue mic", [](TRoomInfo& r) { r.AutoQueueMic = 0; }},
        {"minutes listed", [](TRoomInfo& r) { r.AutoQueueMinutes = 60; }},
        {"minutes typed", [](TRoomInfo& r) { r.AutoQueueMinutes = 7; }},
        {"captions", [](TRoomInfo& r) { r.LinkCaptions = {"a", "", "c", "d"}; }},
        {"targets", [](TRoomInfo& r) { r.LinkTargets = {"", "x", "y", "z"}; }},
        {"welcome", [](TRoomInfo& r) { r.WelcomeTexts = {"", "二", ""}; }},
        {"chat wait", [](TRoomInfo& r) { r.RegisteredChatWaitS = 60; }},
        {"style", [](TRoomInfo& r) { r.WelcomeStyle = "font:bold 8pt宋体;color:#FF0000"; }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.field);
        TRoomInfo r = in;
        row.set(r);
        TRoomInfo want = r;
        want.ServerGroup = 0;
        want.ShortText.clear();
        want.MicCount = 0;
        want.GiftSwitch = 0;
        EXPECT_EQ(Bytes(RoundTrip(r)), Bytes(want));
    }
}

TEST(RoomMngFields, ValuesOutsideTheItems) {
    TRoomInfo r = Edited();
    // A period no item names selects none; saving without a choice sends 0.
    r.GiftPacingMs = 80;
    TRoomMngFields f;
    FillRoomSettings(f, r, 9, 0);
    EXPECT_EQ(f.GiftSpeed, -1);
    EXPECT_EQ(SaveRoomSettings(f).GiftPacingMs, 0);
    // A minute count no item names is shown as typed; 0 shows item "5".
    r.AutoQueueMinutes = 7;
    FillRoomSettings(f, r, 9, 0);
    EXPECT_EQ(f.MicTime, "7");
    r.AutoQueueMinutes = 0;
    FillRoomSettings(f, r, 9, 0);
    EXPECT_EQ(f.MicTime, "5");
    EXPECT_EQ(SaveRoomSettings(f).AutoQueueMinutes, 5);
    // An unknown room kind keeps what the box held.
    TRoomMngFields fresh;
    r.RoomKind = 5;
    FillRoomSettings(fresh, r, 9, 0);
    EXPECT_EQ(fresh.RoomKind, -1);
    fresh.RoomKind = 2;
    FillRoomSettings(fresh, r, 9, 0);
    EXPECT_EQ(fresh.RoomKind, 2);
    // The auto-queue byte 0 ticks the box and disables the mic list; the
    // list has one item per public mic, rebuilt on every fill.
    r.AutoQueueOff = 0;
    FillRoomSettings(f, r, 9, 0);
    FillRoomSettings(f, r, 9, 0);
    EXPECT_TRUE(f.AutoQueue);
    EXPECT_FALSE(f.MicListEnabled());
    EXPECT_EQ(f.MicItems, (std::vector<std::string>{"1号公麦", "2号公麦", "3号公麦"}));
    EXPECT_EQ(SaveRoomSettings(f).AutoQueueOff, 0);
    r.AutoQueueOff = 1;
    FillRoomSettings(f, r, 9, 0);
    EXPECT_TRUE(f.MicListEnabled());
}

TEST(RoomMngFields, OwnershipFieldsFollowTheUserAndThePasswordTheTick) {
    struct Row {
        int32_t type, level;
        bool ownership;
    } rows[] = {{9, 0, true}, {2, 6, true}, {3, 20, true}, {2, 2, false}, {5, 5, false}, {2, 1, false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.type) + "/" + std::to_string(row.level));
        TRoomMngFields f;
        FillRoomSettings(f, Edited(), row.type, row.level);
        EXPECT_EQ(f.OwnersEditable, row.ownership);
        EXPECT_EQ(f.PasswordEnabled, row.ownership);  // the box is ticked
        // Unticking and ticking enables it whatever the level.
        f.NeedPasswordClicked(false);
        EXPECT_FALSE(f.PasswordEnabled);
        f.NeedPasswordClicked(true);
        EXPECT_TRUE(f.PasswordEnabled);
    }
    // Unticked, the password is saved empty.
    TRoomMngFields f;
    FillRoomSettings(f, Edited(), 9, 0);
    f.NeedPasswordClicked(false);
    const TRoomInfo saved = SaveRoomSettings(f);
    EXPECT_EQ(saved.NeedPassword, 0);
    EXPECT_EQ(saved.Password, "");
}

TEST(RoomMngFields, TextsAreCleanedAndNumbersReadAsTheBoxesDo) {
    TRoomMngFields f;
    FillRoomSettings(f, Edited(), 9, 0);
    f.Note = "第一行<b>粗</b>\r\n第二行";
    f.Welcome[1] = "<script>x</script>你好\r\n再见";
    f.OwnerID = " ";
    f.ViceOwners = {"", " 77 ", "abc"};
    const TRoomInfo r = SaveRoomSettings(f);
    EXPECT_EQ(r.Description, "第一行粗");
    EXPECT_EQ(r.WelcomeTexts[1], "x你好");
    EXPECT_EQ(r.OwnerID, 0);
    EXPECT_EQ(r.ViceOwners, (std::array<int32_t, 3>{0, 77, 0}));
    // Welcome texts are shown trimmed; the description as it is.
    TRoomInfo in = Edited();
    in.WelcomeTexts[0] = "  欢迎  ";
    in.Description = "  说明 ";
    FillRoomSettings(f, in, 9, 0);
    EXPECT_EQ(f.Welcome[0], "欢迎");
    EXPECT_EQ(f.Note, "  说明 ");
}

} // namespace
} // namespace kel
