// The settings and notices of room windows against the room server on one
// virtual clock: the owner opens the settings, edits them in the window's
// controls and saves; everybody's room record changes at once, the fields
// the window does not show keep their values; a member can neither open
// nor, by sending the request himself, change them; a manager's notice
// reaches everybody with his name.
#include "RoomClientsFixture.h"

#include "config/Rights.h"
#include "features/settings/RoomMngFields.h"
#include "features/settings/RoomSettings.h"
#include "protocol/RoomSettingsMessages.h"

namespace kel::server::test {
namespace {

struct SettingsPart : ISettingsView {
    void ShowRoomSettings(const TRoomInfo& room, int32_t type, int32_t level) override {
        window = TRoomMngFields{};
        FillRoomSettings(window, room, type, level);
        ++shown;
    }
    void RoomInfoApplied(const TRoomInfo&) override { ++applied; }
    void ShowNoticeWindow() override { ++notice_windows; }
    void NoticeLine(const std::string& text, int32_t id, const std::string& nick) override {
        notices.push_back(text + "|" + std::to_string(id) + "|" + nick);
    }
    void PreviewHtml(const std::string&) override {}

    TRoomMngFields window;
    int shown = 0, applied = 0, notice_windows = 0;
    std::vector<std::string> notices;
    std::unique_ptr<TRoomSettings> settings;
};

class SettingsEndToEnd : public RoomClientsFixture {
protected:
    SettingsPart& Settings(Client& c) {
        auto part = std::make_shared<SettingsPart>();
        part->settings = std::make_unique<TRoomSettings>(*c.room, *part);
        c.parts.push_back(part);
        return *part;
    }
};

TEST_F(SettingsEndToEnd, TheOwnerChangesTheRoomForEverybodyAndAMemberCannot) {
    Client& owner = Join(7100, 10000, "admin10000");
    Client& member = Join(7101, 10001);
    Client& manager = Join(7105, 10005);
    SettingsPart& o = Settings(owner);
    SettingsPart& m = Settings(member);
    SettingsPart& q = Settings(manager);
    const TRoomInfo before = rooms[0]->Rooms().FindRoom(1001)->Info();

    m.settings->OpenSettings();
    Run(90);
    EXPECT_EQ(m.shown, 0);
    EXPECT_TRUE(Has(member.view, "system", "您没有设置房间信息的权限！"));

    o.settings->OpenSettings();
    Run(90);
    ASSERT_EQ(o.shown, 1);
    EXPECT_EQ(o.window.RoomName, "欢乐大厅");
    o.window.RoomName = "新的大厅";
    o.window.PublicBar = 2;
    o.window.Welcome[1] = "欢迎新朋友";
    o.settings->SaveSettings(SaveRoomSettings(o.window));
    Run(90);

    for (Client* c : {&owner, &member, &manager}) {
        const TRoomInfo& r = c->room->RoomInfo();
        EXPECT_EQ(r.RoomName, "新的大厅");
        EXPECT_EQ(r.PublicChatBar, 2);
        EXPECT_EQ(r.WelcomeTexts[1], "欢迎新朋友");
        EXPECT_EQ(r.ServerGroup, 1);
        EXPECT_EQ(r.MicCount, before.MicCount);
        EXPECT_EQ(r.GiftPacingMs, before.GiftPacingMs);
        EXPECT_EQ(r.MaxUsers, before.MaxUsers);
        EXPECT_EQ(r.GiftSwitch, before.GiftSwitch);
        EXPECT_TRUE(Has(c->view, "publicsys", "房间信息改变了！"));
    }
    EXPECT_EQ(o.applied, 2);  // the answer and the change
    EXPECT_EQ(m.applied, 1);

    // The member sends a save himself: the server refuses it.
    RoomSettingsSave forged;
    forged.Head = member.room->Header();
    forged.Room = member.room->RoomInfo();
    forged.Room.RoomName = "被黑了";
    member.room->SendRoomMessage(Encode(forged));
    Run(90);
    EXPECT_EQ(rooms[0]->Rooms().FindRoom(1001)->Info().RoomName, "新的大厅");
    EXPECT_EQ(member.room->RoomInfo().RoomName, "新的大厅");

    // Notices: the member may not, the manager may.
    m.settings->OpenNotice();
    EXPECT_EQ(m.notice_windows, 0);
    q.settings->OpenNotice();
    EXPECT_EQ(q.notice_windows, 1);
    q.settings->PostNotice(1, "今晚8点开会");
    Run(90);
    for (SettingsPart* p : {&o, &m, &q}) {
        ASSERT_EQ(p->notices.size(), 1u);
        EXPECT_EQ(p->notices[0], "今晚8点开会|10005|阿强");
    }
}

} // namespace
} // namespace kel::server::test
