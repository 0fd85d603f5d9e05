// The control panel and the queue order dialog on the offscreen platform:
// the mic menu's captions and its enabled rules, what each control raises,
// the send-audio toggle, and dragging rows in the queue dialog.
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSlider>
#include <QToolButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include "config/ChatCFG.h"
#include "features/mic/KelControl.h"
#include "features/mic/SetMicOrder.h"
#include "shell/Screenshots.h"

namespace kel::test {
namespace {

// Builds the picture folder passed to every InitPanel call below by appending the panel's
// subfolder directly to AppPath from the configuration for KEL_APP_FOLDER.
std::string PicturePath() { return TkelChatCFG(KEL_APP_FOLDER).AppPath + "Picture/kelControl/"; }

// The menu holds the seven mic items plus one separator, which is why it has eight actions; the
// index order of captions matches MicItems, so index 5 is the queue and index 6 is leaving the
// mic.
TEST(KelControl, MicMenuCaptionsAndRights) {
    TkelControl panel;
    EXPECT_EQ(panel.width(), 200);
    EXPECT_EQ(panel.height(), 150);
    EXPECT_EQ(panel.lblCaption->text(), "控制面板");
    const char* captions[7] = {"公麦", "私麦(所有人可连接)", "私麦(仅好友可连接)", "私麦(需确认可连接)",
                               "私麦(嘉宾收费私麦)", "排麦(排进麦序)", "下麦"};
    for (size_t i = 0; i < 7; ++i) EXPECT_EQ(panel.MicItems[i]->text(), captions[i]);
    EXPECT_EQ(panel.FMicMenu->actions().size(), 8);  // with the separator

    // Each row maps a rights mask and a room kind to the expected enabled flag of each of the
    // seven items; bit i of the rights gates item i, and item 6 is enabled in every row whatever
    // the rights.
    struct Row {
        const char* name;
        int32_t rights;
        int16_t room_kind;
        std::array<bool, 7> enabled;
    } rows[] = {
        {"no rights", 0, 0, {false, false, false, false, false, false, true}},
        {"all rights", 0x3f, 0, {true, true, true, true, true, true, true}},
        {"all rights, partner room", 0x3f, 8, {true, true, true, true, false, true, true}},
        {"queue only", 0x20, 0, {false, false, false, false, false, true, true}},
        {"bits beyond the six states", 0x7fffffc0, 0, {false, false, false, false, false, false, true}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        // InitPanel is called again on the same panel for each row, so each row's expectations
        // must follow from this call alone and not from the row before; the room kind 8 row
        // differs from the all-rights row only in item 4.
        panel.InitPanel(10001, 2, PicturePath(), "小明", r.room_kind, r.rights, 0);
        // The friends-only private mic is never shown (and so never usable).
        for (size_t i = 0; i < 7; ++i) {
            if (i != 2) {
                EXPECT_EQ(panel.MicItems[i]->isEnabled(), r.enabled[i]) << i;
            }
        }
        // QAction::isVisible reports the action's own visibility flag, not whether the menu is on
        // screen, so this holds without showing the panel.
        EXPECT_FALSE(panel.MicItems[2]->isVisible());
    }
    // SetMicRight updates the enabled flags without a new InitPanel: 0x21 sets bits 0 and 5, so
    // item 0 is enabled while item 1, with bit 1 clear, is not.
    panel.SetMicRight(0x21);
    EXPECT_TRUE(panel.MicItems[0]->isEnabled());
    EXPECT_FALSE(panel.MicItems[1]->isEnabled());
}

// Each handler receives the id and nick given to InitPanel, whichever control raised it.
TEST(KelControl, EventsCarryTheOwnUser) {
    TkelControl panel;
    panel.InitPanel(10001, 2, PicturePath(), "小明", 0, 0x3f, 0);
    std::vector<std::string> raised;
    std::vector<int> states;
    // note returns a handler that holds raised by reference and the label pointer by value; the
    // labels are string literals, so they outlive the handlers.
    auto note = [&](const char* what) {
        return [&raised, what](TkelControl&, int32_t id, const std::string& nick) {
            raised.push_back(std::string(what) + ":" + std::to_string(id) + ":" + nick);
        };
    };
    panel.OnSendAV = note("mic");
    panel.OnPlayVideo = note("accompaniment");
    panel.OnPlayAudio = note("mix");
    panel.OnSetAV = note("setav");
    panel.OnRoomMng = note("room");
    panel.OnUserMng = note("users");
    panel.OnMySelfMic = note("mine");
    // OnReqMic carries a state byte instead of the item index: item 0 asks for 1, item 5 for 6 and
    // item 6 for 0.
    panel.OnReqMic = [&](TkelControl&, int32_t id, const std::string&, uint8_t s) {
        EXPECT_EQ(id, 10001);
        states.push_back(s);
    };
    panel.MicItems[0]->trigger();
    panel.MicItems[5]->trigger();
    panel.MicItems[6]->trigger();
    EXPECT_EQ(states, (std::vector<int>{1, 6, 0}));
    // The three audio items raise OnSendAV, OnPlayVideo and OnPlayAudio in that order, which is
    // why the expected list starts with the mic, accompaniment and mix entries; after triggering
    // all three only the last stays checked, so they act as one exclusive choice.
    for (QAction* a : panel.AudioItems) a->trigger();
    EXPECT_TRUE(panel.AudioItems[2]->isChecked());
    EXPECT_FALSE(panel.AudioItems[0]->isChecked());
    panel.btnSetAV->click();
    // The first two room menu actions raise OnRoomMng and OnUserMng in that order.
    panel.FRoomMenu->actions()[0]->trigger();
    panel.FRoomMenu->actions()[1]->trigger();
    panel.btnMySelfMic->click();
    EXPECT_EQ(raised, (std::vector<std::string>{"mic:10001:小明", "accompaniment:10001:小明", "mix:10001:小明",
                                                 "setav:10001:小明", "room:10001:小明", "users:10001:小明",
                                                 "mine:10001:小明"}));
    EXPECT_TRUE(panel.btnPlaySong->isHidden());

    // Volumes: the sliders raise their events, the properties do not.
    std::vector<int> send, rece;
    // Moving a slider raises its handler, while SetMicVolume and SetMasterVolume change the values
    // silently; 65535 on sldRece shows the range reaches at least that value.
    panel.OnVolumeSend = [&](TkelControl&, int v) { send.push_back(v); };
    panel.OnVolumeRece = [&](TkelControl&, int v) { rece.push_back(v); };
    panel.sldSend->setValue(30000);
    panel.sldRece->setValue(65535);
    panel.SetMicVolume(100);
    panel.SetMasterVolume(200);
    EXPECT_EQ(send, std::vector<int>{30000});
    EXPECT_EQ(rece, std::vector<int>{65535});
    // The properties are kept on the sliders: VolumeSend reads back 100 and sldRece holds the
    // master volume 200, with no further handler calls.
    EXPECT_EQ(panel.VolumeSend(), 100);
    EXPECT_EQ(panel.sldRece->value(), 200);
}

TEST(KelControl, SendAudioStartsOffAndToggles) {
    TkelControl panel;
    std::vector<bool> told;
    panel.OnEnableAudio = [&](TkelControl&, bool on) { told.push_back(on); };
    panel.InitPanel(10001, 2, PicturePath(), "小明", 0, 0x3f, 0);
    EXPECT_FALSE(panel.EnableAudio());
    EXPECT_EQ(panel.imgSendAudio->toolTip(), "允许发送音频");
    // The handler is set before InitPanel here, so whatever InitPanel reports is dropped and the
    // list holds only the two clicks below.
    told.clear();  // the first click happened before the room assigns its handler
    // Each click flips the state and swaps the tooltip between the two captions.
    panel.imgSendAudio->click();
    EXPECT_TRUE(panel.EnableAudio());
    EXPECT_EQ(panel.imgSendAudio->toolTip(), "停止发送音频");
    panel.imgSendAudio->click();
    EXPECT_EQ(told, (std::vector<bool>{true, false}));
    // SetEnableAudio changes the state without raising OnEnableAudio, so told stays at two
    // entries.
    panel.SetEnableAudio(true);
    EXPECT_TRUE(panel.EnableAudio());
    EXPECT_EQ(told.size(), 2u);
    EXPECT_FALSE(panel.imgSendAudio->icon().isNull());
}

// All five users get colour 0x0000ff, yet row 0 shows QColor(255, 0, 0): the low byte of NickColor
// is read as red.
TEST(FormSetMicOrder, ListAndDragging) {
    std::vector<TUserInfoUserMng> users;
    for (int i = 1; i <= 5; ++i) {
        TUserInfoUserMng u;
        u.UserID = i;
        u.NickName = "用户" + std::to_string(i);
        u.NickColor = 0x0000ff;
        users.push_back(u);
    }
    TFormSetMicOrder dialog(users);
    EXPECT_EQ(dialog.windowTitle(), "排麦顺序调整");
    EXPECT_EQ(dialog.Label1->text(), "通过鼠标拖动用户在列表的位置来调整顺序");
    EXPECT_EQ(dialog.ListView1->headerItem()->text(0), "昵称");
    EXPECT_EQ(dialog.ListView1->headerItem()->text(1), "用户号");
    EXPECT_EQ(dialog.ListView1->columnWidth(0), 155);
    EXPECT_EQ(dialog.btnOK->text(), "确认");
    EXPECT_EQ(dialog.btnCancel->text(), "取消");
    ASSERT_EQ(dialog.ListView1->topLevelItemCount(), 5);
    EXPECT_EQ(dialog.ListView1->topLevelItem(0)->foreground(0).color(), QColor(255, 0, 0));
    // Drop(0, 2) takes row 0 out and puts it at index 2, so {1,2,3,4,5} becomes {2,3,1,4,5} and
    // row 2 shows user id "1" in column 1.
    dialog.ListView1->Drop(0, 2);
    EXPECT_EQ(dialog.GetOrder(), (std::vector<int32_t>{2, 3, 1, 4, 5}));
    EXPECT_EQ(dialog.ListView1->topLevelItem(2)->text(1), "1");
    dialog.ListView1->Drop(4, -1);  // onto no row: the last, which is itself
    EXPECT_EQ(dialog.GetOrder(), (std::vector<int32_t>{2, 3, 1, 4, 5}));
    // The dialog is shown and events are processed so its layout is finished before Shot captures
    // it.
    dialog.show();
    QApplication::processEvents();
    Shot(dialog, "room-mic-order");

    // An empty user list gives no rows and an empty order rather than failing.
    TFormSetMicOrder empty({});
    EXPECT_EQ(empty.ListView1->topLevelItemCount(), 0);
    EXPECT_TRUE(empty.GetOrder().empty());
}

} // namespace
} // namespace kel::test
