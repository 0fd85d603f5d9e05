// The rules client and server share, as tables: who counts as a guest, a
// plain user or a member, who outranks whom, the chat bars, the mic
// request checks and the reasons for leaving a mic.
#include <gtest/gtest.h>

#include "config/Rights.h"
#include "protocol/ChatBars.h"
#include "protocol/MicStates.h"
#include "protocol/UserKinds.h"

namespace kel {
namespace {

TEST(RoomRulesTest, UserKindsByTypeAndManagerLevel) {
    // IsPlainUser gets no column of its own; it is checked as the negation of member_or_manager.
    struct Row {
        int32_t type, level;
        bool guest, not_guest, plain_registered, member_or_manager;
        int rank;
    };
    // Any manager level above kNoManager makes even a guest a member or manager, ranked 1 to 3 by
    // level. kStaff ranks 4 whatever its level, so kStaff with kTempManager still ranks 4.
    const Row rows[] = {
        {kGuest, kNoManager, true, false, false, false, 0},
        {kRegistered, kNoManager, false, true, true, false, 0},
        {kMemberVip, kNoManager, false, true, false, true, 0},
        {kMemberDiamond, kNoManager, false, true, false, true, 0},
        {kGuest, kTempManager, false, true, false, true, 1},
        {kRegistered, kRoomManager, false, true, false, true, 2},
        {kRegistered, kTempManager, false, true, false, true, 1},
        {kMemberVip, kRoomOwner, false, true, false, true, 3},
        {kStaff, kNoManager, false, true, false, true, 4},
        {kStaff, kTempManager, false, true, false, true, 4},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << "type " << r.type << " level " << r.level);
        EXPECT_EQ(IsGuest(r.type, r.level), r.guest);
        EXPECT_EQ(IsNotGuest(r.type, r.level), r.not_guest);
        EXPECT_EQ(IsPlainRegistered(r.type, r.level), r.plain_registered);
        EXPECT_EQ(IsMemberOrManager(r.type, r.level), r.member_or_manager);
        EXPECT_EQ(IsPlainUser(r.type, r.level), !r.member_or_manager);
        EXPECT_EQ(ManagerRank(r.type, r.level), r.rank);
    }
    // Records with the two fields use the same rules.
    struct Rec {
        // A local struct with only these two int16_t fields is enough for the record overloads of
        // IsMemberOrManager and ManagerRank.
        int16_t UserType = kRegistered;
        int16_t ManagerLevel = kRoomManager;
    } rec;
    EXPECT_TRUE(IsMemberOrManager(rec));
    EXPECT_EQ(ManagerRank(rec), 2);
}

TEST(RoomRulesTest, ChatBarsBindGuestsFromOneAndRegisteredUsersFromTwo) {
    struct Row {
        int32_t type, level, bar;
        ChatBarred expected;
    };
    // Bar 7 still bars a registered user, so any bar from 2 up counts. In these rows a member or
    // any manager passes at bar 2, and type 0 at bar 1 is barred like a guest.
    const Row rows[] = {
        {kGuest, kNoManager, 0, ChatBarred::No},
        {kGuest, kNoManager, 1, ChatBarred::Guest},
        {kGuest, kNoManager, 2, ChatBarred::Guest},
        {kRegistered, kNoManager, 1, ChatBarred::No},
        {kRegistered, kNoManager, 2, ChatBarred::Registered},
        {kRegistered, kNoManager, 7, ChatBarred::Registered},
        {kMemberVip, kNoManager, 2, ChatBarred::No},
        {kRegistered, kTempManager, 2, ChatBarred::No},
        {kGuest, kRoomManager, 2, ChatBarred::No},
        {0, kNoManager, 1, ChatBarred::Guest},   // a class below every known one counts as a guest
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << "type " << r.type << " level " << r.level << " bar " << r.bar);
        EXPECT_EQ(ChatBarFor(r.type, r.level, r.bar), r.expected);
        // MayChat must be true exactly when ChatBarFor returns No.
        EXPECT_EQ(MayChat(r.type, r.level, r.bar), r.expected == ChatBarred::No);
    }
}

TEST(RoomRulesTest, MicRequestsNeedTheStateRightAndThePublicMicSetting) {
    struct Row {
        int32_t rights, state, type, level, no_registered;
        MicAsk expected;
    };
    // RegisteredBarred appears only where the mask allows the public mic and the user is plain
    // registered. NoRight comes from a missing state bit or from a state that is no mic, such as
    // mt_NotInMic or 7, even with every bit set.
    const Row rows[] = {
        {kAllMicRights, mt_PubMic, kMemberVip, kNoManager, 1, MicAsk::Allowed},
        {kUnpaidMicRights, mt_PubMic, kRegistered, kNoManager, 0, MicAsk::Allowed},
        {kUnpaidMicRights, mt_PubMic, kRegistered, kNoManager, 1, MicAsk::RegisteredBarred},
        // The setting holds only plain registered users, and only the public mic.
        {kUnpaidMicRights, mt_SetterMic, kRegistered, kNoManager, 1, MicAsk::Allowed},
        {kAllMicRights, mt_PubMic, kRegistered, kTempManager, 1, MicAsk::Allowed},
        // The setting is one value, not a bar.
        {kUnpaidMicRights, mt_PubMic, kRegistered, kNoManager, 2, MicAsk::Allowed},
        {kUnpaidMicRights, mt_ChaPriMic, kRegistered, kNoManager, 0, MicAsk::NoRight},
        {kQueueOnlyMicRights, mt_PubMic, kGuest, kNoManager, 0, MicAsk::NoRight},
        {kQueueOnlyMicRights, mt_SetterMic, kGuest, kNoManager, 0, MicAsk::Allowed},
        {kAllMicRights, mt_NotInMic, kMemberVip, kNoManager, 0, MicAsk::NoRight},
        {-1, 7, kMemberVip, kNoManager, 0, MicAsk::NoRight},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << "rights " << r.rights << " state " << r.state << " type " << r.type);
        EXPECT_EQ(MayTakeMic(r.rights, r.state, r.type, r.level, r.no_registered), r.expected);
    }
}

TEST(RoomRulesTest, RightsBitsAndMicRightsMasks) {
    // HasRight takes a bit index. -1 has bits 0 to 30 set and each is reported, while the indexes
    // 32 and -1 fall outside and give false.
    EXPECT_FALSE(HasRight(0, 5));
    for (int n = 0; n <= 30; ++n) EXPECT_TRUE(HasRight(-1, n)) << n;
    EXPECT_FALSE(HasRight(-1, 32));
    EXPECT_FALSE(HasRight(-1, -1));
    // The mask 1 carries the public mic but not mt_AllPriMic, and 32 carries mt_SetterMic.
    EXPECT_TRUE(HasMicRight(1, mt_PubMic));
    EXPECT_FALSE(HasMicRight(1, mt_AllPriMic));
    EXPECT_TRUE(HasMicRight(32, mt_SetterMic));
    // A temporary manager's rights are a part of a manager's, which are a
    // part of an owner's.
    EXPECT_EQ(kTempManagerRights & kManagerRights, kTempManagerRights);
    EXPECT_EQ(kManagerRights & kOwnerRights, kManagerRights);
    // Room settings is the right that separates an owner's set from a manager's.
    EXPECT_FALSE(HasRight(kManagerRights, right::kRoomSettings));
    EXPECT_TRUE(HasRight(kOwnerRights, right::kRoomSettings));
    for (int s = mt_PubMic; s <= mt_SetterMic; ++s) {
        EXPECT_TRUE(HasMicRight(kAllMicRights, s));
        EXPECT_EQ(HasMicRight(kUnpaidMicRights, s), s != mt_ChaPriMic) << s;
        EXPECT_EQ(HasMicRight(kQueueOnlyMicRights, s), s == mt_SetterMic) << s;
    }
}

TEST(RoomRulesTest, LeavingOneMicStateForAnother) {
    struct Row {
        int32_t from, to;
        int16_t reason;
    };
    // All six moves between the public, private and queue kinds are covered. Different private
    // states map to the same private reason, and leaving from mt_NotInMic gives kLeft.
    const Row rows[] = {
        {mt_PubMic, mt_SetterMic, MicDownReason::kPublicForQueue},
        {mt_PubMic, mt_AllPriMic, MicDownReason::kPublicForPrivate},
        {mt_FriPriMic, mt_SetterMic, MicDownReason::kPrivateForQueue},
        {mt_ChaPriMic, mt_PubMic, MicDownReason::kPrivateForPublic},
        {mt_SetterMic, mt_PubMic, MicDownReason::kQueueForPublic},
        {mt_SetterMic, mt_ChePriMic, MicDownReason::kQueueForPrivate},
        {mt_NotInMic, mt_PubMic, MicDownReason::kLeft},
    };
    for (const Row& r : rows) EXPECT_EQ(SwitchReason(r.from, r.to), r.reason) << r.from << " -> " << r.to;
    // States 2 to 5 count as private mics; 0, 1, 6 and 7 do not.
    for (int s = 0; s <= 7; ++s) EXPECT_EQ(IsPrivateMic(s), s >= 2 && s <= 5) << s;
}

} // namespace
} // namespace kel
