// Who owns which room code. The room window's session and its features
// claim their codes; the codes no feature handles yet are listed here with
// the feature they wait for, so the missing handlers show at a glance, and
// a code that is claimed twice or by nobody and not listed fails.
#include <gtest/gtest.h>

#include <iostream>
#include <map>
#include <stdexcept>
#include <string>

#include "RoomFixture.h"
#include "features/chat/ChatArea.h"
#include "features/settings/RoomSettings.h"
#include "foundation/WireWriter.h"
#include "protocol/Commands.h"
#include "room/RoomDispatcher.h"
#include "features/laba/LabaControl.h"

namespace kel::test {
namespace {

// Codes the room server sends that no feature of the client handles yet.
const std::map<int32_t, std::string> kWaiting = {
    {8007, "admin"},       {8014, "admin"},       {8028, "admin"},       {9005, "admin"},
    {9018, "admin"},       {9019, "admin"},       {19004, "admin"},      {19112, "admin"},
    {80005, "admin"},      {80008, "admin"},      {80013, "admin"},      {80026, "admin"},
    {80040, "admin"},
    {8098, "private mic"}, {19013, "private mic"}, {20090, "private mic"}, {20091, "private mic"},
    {20092, "private mic"}, {20097, "private mic"}, {21098, "private mic"}, {21099, "private mic"},
    {21100, "private mic"}, {21101, "private mic"}, {21106, "private mic"},
};

std::string Meaning(int32_t code) {
    for (const auto& row : kCommandTable)
        if (row.code == code && row.dir == Direction::In && row.conv == Conversation::Room)
            return std::string(row.meaning);
    return {};
}

class RoomDispatcherTest : public RoomTest {
protected:
    // The chat as the room window joins it.
    void JoinChat() {
        for (int32_t code : TChatArea::Codes()) room->Own(code, "chat", [](const TChatRoom::Block&) {});
    }
    // The settings and notices as the room window joins them.
    void JoinSettings() { settings = std::make_unique<TRoomSettings>(*room, settings_view); }

    struct NoSettingsView : ISettingsView {
        void ShowRoomSettings(const TRoomInfo&, int32_t, int32_t) override {}
        void RoomInfoApplied(const TRoomInfo&) override {}
        void ShowNoticeWindow() override {}
        void NoticeLine(const std::string&, int32_t, const std::string&) override {}
        void PreviewHtml(const std::string&) override {}
    } settings_view;
    std::unique_ptr<TRoomSettings> settings;
};

TEST_F(RoomDispatcherTest, EveryRoomCodeHasOneOwnerOrWaitsForItsFeature) {
    JoinChat();
    ILabaView laba_view;
    TLabaControl laba(*room, laba_view);
    JoinSettings();
    std::map<std::string, int> per_owner;
    for (int32_t code : TRoomDispatcher::RoomCodes()) {
        const std::string owner = room->Dispatcher().OwnerOf(code);
        auto waiting = kWaiting.find(code);
        EXPECT_NE(owner.empty(), waiting == kWaiting.end())
            << code << " (" << Meaning(code) << ") owner '" << owner << "'"
            << (waiting == kWaiting.end() ? ", not listed as waiting" : ", also listed as waiting");
        const std::string who = owner.empty() ? "waits for " + (waiting == kWaiting.end() ? "?" : waiting->second) : owner;
        ++per_owner[who];
        std::cout << "  " << code << "  " << who << "  " << Meaning(code) << "\n";
    }
    for (const auto& [code, feature] : kWaiting) EXPECT_TRUE(TRoomDispatcher::IsRoomCode(code)) << code;
    for (const auto& [who, n] : per_owner) std::cout << who << ": " << n << " codes\n";
    EXPECT_GT(per_owner["session"], 0);
    EXPECT_GT(per_owner["mic"], 0);
    EXPECT_EQ(per_owner["gifts"], static_cast<int>(TGiftControl::Codes().size()));
    EXPECT_EQ(per_owner["chat"], static_cast<int>(TChatArea::Codes().size()));
    EXPECT_EQ(per_owner["loudspeaker"], static_cast<int>(TLabaControl::Codes().size()));
    EXPECT_EQ(per_owner["settings"], 3);
}

TEST(RoomDispatcher, ClaimsThatAreMistakesThrowAtOnce) {
    TRoomDispatcher d;
    auto none = [](const TRoomDispatcher::Block&) {};
    d.Own(cmd::kChatMessage, "chat", none);
    try {
        d.Own(cmd::kChatMessage, "gifts", none);
        FAIL() << "a second owner was accepted";
    } catch (const std::logic_error& e) {
        EXPECT_NE(std::string(e.what()).find("chat"), std::string::npos);
        EXPECT_NE(std::string(e.what()).find("gifts"), std::string::npos);
    }
    EXPECT_EQ(d.OwnerOf(cmd::kChatMessage), "chat");
    // Not a room code: one the client sends, a hall answer, a code of nobody.
    for (int32_t code : {cmd::kChat, cmd::kLoginAnswer, 12345})
        EXPECT_THROW(d.Own(code, "chat", none), std::logic_error) << code;
    EXPECT_THROW(d.Own(cmd::kDiceResult, "chat", nullptr), std::logic_error);
}

TEST(RoomDispatcher, UnownedCodesAreDroppedAndAThrowingHandlerCountsAsHandled) {
    TRoomDispatcher d;
    auto msg = [](int32_t code) {
        WireWriter w;
        w.I32(cmd::kMessageSignature).I32(code);
        return w.Take();
    };
    EXPECT_FALSE(d.Dispatch(msg(cmd::kGiftReceived)));
    EXPECT_FALSE(d.Dispatch(msg(cmd::kGiftReceived)));
    EXPECT_FALSE(d.Dispatch({}));
    int calls = 0;
    d.Own(cmd::kGiftReceived, "gifts", [&](const TRoomDispatcher::Block&) {
        ++calls;
        throw std::runtime_error("bad gift");
    });
    EXPECT_TRUE(d.Dispatch(msg(cmd::kGiftReceived)));
    EXPECT_EQ(calls, 1);
}

} // namespace
} // namespace kel::test
