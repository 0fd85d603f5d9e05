/*
 * Hands each listed message layout type, in a fixed order, to a visitor whose templated operator()
 * is called once per type with no arguments; the visitor decides what to do with T, as
 * DefaultLayouts in MakeSeeds encodes a default-built T{}. The visitor is called as the same
 * lvalue every time, so it can gather results through its own state or captures. Every listed type
 * must suit whatever the visitor does with it, for example default construction.
 */
#pragma once
// Every message layout of src/protocol, client and server side, for the
// layout fuzz target and its seeds. A feature that adds layouts adds them
// here.
#include "protocol/ChatMessages.h"
#include "protocol/GiftMessages.h"
#include "protocol/HallMessages.h"
#include "protocol/LabaMessages.h"
#include "protocol/MicMessages.h"
#include "protocol/MicNotices.h"
#include "protocol/MicRequests.h"
#include "protocol/RegistrationMessages.h"
#include "protocol/RoomEntryMessages.h"
#include "protocol/RoomMessages.h"
#include "protocol/RoomSettingsMessages.h"
#include "protocol/RoomUserMessages.h"

namespace kel::fuzz {

// Calls f.template operator()<T>() for every layout T.
template <class F>
void ForEachLayout(F&& f) {
    // Hall, login and registration.
    f.template operator()<HallProbeRequest>();
    // Each call instantiates the visitor for one more type; a type missing from this list gets no
    // default seed in the layouts, envelope or server corpora that MakeSeeds builds.
    f.template operator()<HallProbeAnswer>();
    f.template operator()<LoginRequest>();
    f.template operator()<LoginAnswer>();
    f.template operator()<HallKeepAlive>();
    f.template operator()<KeepAliveAnswer>();
    f.template operator()<LogoutRequest>();
    f.template operator()<LoggedInElsewhere>();
    f.template operator()<SelfInfoChange>();
    f.template operator()<SelfInfoAnswer>();
    f.template operator()<RoomQuery>();
    f.template operator()<RoomQueryAnswer>();
    f.template operator()<RegisterRequest>();
    f.template operator()<RegisterAnswer>();
    // Room entry, presence and users.
    f.template operator()<RoomEntryRequest>();
    f.template operator()<RoomEntryAnswer>();
    f.template operator()<EnterRoomRequest>();
    f.template operator()<RoomKeepAlive>();
    f.template operator()<LeaveRoomRequest>();
    f.template operator()<EnterRoomAnswer>();
    // UserListMessage is visited with its default code only; DefaultLayouts builds the plain-code
    // variant with two users by hand, because a default-built value carries no users.
    f.template operator()<UserListMessage>();
    f.template operator()<UserMicStates>();
    f.template operator()<UserEnteredNotice>();
    f.template operator()<UserEnteredPlain>();
    f.template operator()<UserLeftNotice>();
    f.template operator()<UserLeftPlain>();
    f.template operator()<ProfileQuery>();
    f.template operator()<ProfileAnswer>();
    f.template operator()<AddressQuery>();
    f.template operator()<AddressAnswer>();
    f.template operator()<ManagerListQuery>();
    f.template operator()<ManagerList>();
    f.template operator()<RoomRestartNotice>();
    f.template operator()<BalanceChanged>();
    // Chat.
    f.template operator()<ChatRequest>();
    f.template operator()<ChatBroadcast>();
    f.template operator()<PrivateChatMessage>();
    f.template operator()<ChatRefused>();
    f.template operator()<FunPhraseRequest>();
    f.template operator()<FunPhraseAnswer>();
    f.template operator()<FunPhraseDelivered>();
    f.template operator()<DiceRequest>();
    f.template operator()<DiceResult>();
    f.template operator()<SystemAnnouncement>();
    // Types are visited in list order, whatever group a comment puts them under. A type listed
    // twice would be visited twice and, in DefaultLayouts, would rewrite the same seed file.
    f.template operator()<LuxuryGiftList>();
    f.template operator()<GiftBroadcast>();
    f.template operator()<GameWin>();
    // Room settings and notices.
    f.template operator()<RoomSettingsQuery>();
    f.template operator()<RoomSettingsAnswer>();
    f.template operator()<RoomSettingsSave>();
    f.template operator()<RoomInfoChanged>();
    f.template operator()<RoomNoticeRequest>();
    f.template operator()<RoomNoticeBroadcast>();
    // Gifts.
    f.template operator()<SendGiftRequest>();
    f.template operator()<SendGiftAnswer>();
    f.template operator()<GiftGiven>();
    f.template operator()<ExchangeGiftRequest>();
    f.template operator()<ExchangeGiftAnswer>();
    f.template operator()<GiftEventNotice>();
    // Loudspeakers.
    f.template operator()<SendLabaRequest>();
    f.template operator()<LabaAnswer>();
    f.template operator()<LabaBroadcast>();
    // Mics.
    f.template operator()<MicStateList>();
    f.template operator()<MicQueueList>();
    f.template operator()<MicRequest>();
    f.template operator()<LeaveMicRequest>();
    f.template operator()<HoldOnMicRequest>();
    f.template operator()<HoldOffMicRequest>();
    f.template operator()<AddMicTimeRequest>();
    f.template operator()<MicOrderRequest>();
    f.template operator()<MicRefused>();
    f.template operator()<MicGranted>();
    f.template operator()<HoldOffMicAnswer>();
    f.template operator()<HoldOnMicAnswer>();
    f.template operator()<AddMicTimeAnswer>();
    f.template operator()<MicOrderAnswer>();
    f.template operator()<MicChanged>();
    f.template operator()<MicDown>();
    f.template operator()<MicTimeAdded>();
    // Nothing is returned; a visitor that collects output keeps it itself, as DefaultLayouts does
    // through its by-reference capture.
    f.template operator()<MicQueueReordered>();
}

} // namespace kel::fuzz
