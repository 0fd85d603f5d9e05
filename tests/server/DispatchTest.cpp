// The room port's codes: each client request has one owner, a second
// registration or a code that is no request of the port stops the start,
// and the requests no feature serves yet are listed in one place.
#include "ServiceFixture.h"

#include <algorithm>

#include "chat/ChatService.h"
#include "core/CodeDispatcher.h"

namespace kel::server::test {
namespace {

class DispatchTest : public ServiceFixture {};

TEST_F(DispatchTest, EveryRoomRequestHasItsOwnerOrWaitsForItsFeature) {
    const CodeDispatcher& codes = rooms[0]->Codes();
    const std::map<int32_t, std::string> owners = {
        {cmd::kKeepAlive, "room sessions"},
        {cmd::kUserProfileQuery, "user queries"},
        {cmd::kUserAddressQuery, "user queries"},
        {cmd::kChat, "chat"},
        {cmd::kEnterRoom, "room sessions"},
        {cmd::kLeaveRoom, "room sessions"},
        {cmd::kRoomEntry, "room sessions"},
        {cmd::kFunPhrase, "chat"},
        {cmd::kAskMic, "mic"},
        {cmd::kReleaseHeldMic, "mic"},
        {cmd::kLeaveMic, "mic"},
        {cmd::kHoldMic, "mic"},
        {cmd::kAddMicTime, "mic"},
        {cmd::kSetMicOrder, "mic"},
        {cmd::kManagerListQuery, "user queries"},
        {cmd::kDice, "chat"},
        {cmd::kSendGift, "gifts"},
        {cmd::kExchangeGift, "gifts"},
        {cmd::kSendLoudspeaker, "loudspeaker"},
        {cmd::kRoomSettingsQuery, "settings"},
        {cmd::kSaveRoomSettings, "settings"},
        {cmd::kPublishNotice, "settings"},
    };
    for (const auto& [code, owner] : owners) EXPECT_EQ(codes.OwnerOf(code), owner) << code;
    EXPECT_EQ(codes.Codes().size(), owners.size());

    // The requests of the room conversation still waiting for their
    // feature's service on the server.
    const std::vector<int32_t> waiting = {
        cmd::kKickUser, cmd::kAppointTempManager, cmd::kAppointManager,
        cmd::kForbidChat, cmd::kWatchPriMic,
        cmd::kWatchPriMicAnswer, cmd::kStopWatchPriMic, cmd::kForbidPriMicViewer, cmd::kPayPriMic,
        cmd::kUserBlackListQuery, cmd::kChangeUserBlackList,
        cmd::kAddressBlackListQuery, cmd::kChangeAddressBlackList, cmd::kChangeManager,
        cmd::kTempManagerListQuery, cmd::kDismissTempManager, cmd::kForbidPriMic,
    };
    std::vector<int32_t> expected = waiting;
    std::sort(expected.begin(), expected.end());
    std::vector<int32_t> unowned = codes.Unowned();
    // Requests added to the command table later belong in one of the two
    // lists above.
    for (int32_t code : unowned)
        if (!std::binary_search(expected.begin(), expected.end(), code)) ADD_FAILURE() << "no owner: " << code;
    for (int32_t code : expected) EXPECT_EQ(codes.OwnerOf(code), "") << code;
}

TEST_F(DispatchTest, ASecondOwnerOrAForeignCodeIsAnErrorAtTheStart) {
    CodeDispatcher codes("room port", {Conversation::RoomEntry, Conversation::Room});
    ChatService chat(rooms[0]->Rooms(), codes);
    try {
        ChatService again(rooms[0]->Rooms(), codes);
        ADD_FAILURE() << "a second chat service registered";
    } catch (const DispatchError& e) {
        EXPECT_NE(std::string(e.what()).find("owned by chat"), std::string::npos) << e.what();
    }
    // Answers the server sends and requests of the hall port belong to
    // nobody here.
    EXPECT_THROW(codes.Register(cmd::kDiceResult, "x", [](const Inbound&) {}), DispatchError);
    EXPECT_THROW(codes.Register(cmd::kLogin, "x", [](const Inbound&) {}), DispatchError);
    EXPECT_EQ(codes.OwnerOf(cmd::kChat), "chat");
}

TEST_F(DispatchTest, ACodeNobodyOwnsIsDroppedAndLogged) {
    const uint64_t before = drops.Count();
    ToRoom(1, 7001, RoomEntryAnswer{});  // an answer sent back to the server
    EXPECT_TRUE(out.Take().empty());
    EXPECT_EQ(drops.Count(), before + 1);
}

} // namespace
} // namespace kel::server::test
