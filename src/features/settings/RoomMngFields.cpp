/*
 * Maps between a room record and the fields of the room settings window in both directions.
 * FillRoomSettings turns stored codes into box indices, and leaves an index field as it was when
 * its code has no item. SaveRoomSettings maps the indices back and parses the numeric texts with
 * NumberOf. For example, kind 9 becomes item 2 and is saved as 9 again.
 */
#include "features/settings/RoomMngFields.h"

#include <cctype>
#include <cstdlib>

#include "foundation/kelUtils.h"

namespace kel {

namespace {

std::string Trim(const std::string& s) {
    size_t b = 0, e = s.size();
    while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
    return s.substr(b, e - b);
}

// A numeric box's value: its trimmed text as a whole number, 0 when it is
// empty or no number (the box keeps an integer and rewrites its text).
int32_t NumberOf(const std::string& text) {
    const std::string t = Trim(text);
    if (t.empty()) return 0;
    char* end = nullptr;
    // strtoll reads base 10, and end marks where digits stopped: " 42 " gives 42, while "12a" and
    // "3000000000" give 0.
    const long long v = std::strtoll(t.c_str(), &end, 10);
    if (*end != '\0' || v < INT32_MIN || v > INT32_MAX) return 0;
    return static_cast<int32_t>(v);
}

template <size_t N>
int IndexOf(const int32_t (&values)[N], int32_t v) {
    for (size_t i = 0; i < N; ++i)
        if (values[i] == v) return static_cast<int>(i);
    return -1;
}

} // namespace

void FillRoomSettings(TRoomMngFields& f, const TRoomInfo& r, int32_t user_type, int32_t manager_level) {
    // One answer sets both the owner fields' editability and, below, whether the password box may
    // be enabled.
    const bool ownership = MayEditOwnership(user_type, manager_level);
    f.RoomId = std::to_string(r.RoomID);
    f.RoomName = r.RoomName;
    f.OwnerID = std::to_string(r.OwnerID);
    for (size_t i = 0; i < 3; ++i) f.ViceOwners[i] = std::to_string(r.ViceOwners[i]);
    f.OwnersEditable = ownership;
    // Kinds 0 and 1 keep their index, 9 becomes item 2 and 8 item 3. Any other kind leaves the box
    // as it was.
    if (r.RoomKind == 0 || r.RoomKind == 1) f.RoomKind = r.RoomKind;
    else if (r.RoomKind == 9) f.RoomKind = 2;
    else if (r.RoomKind == 8) f.RoomKind = 3;
    // This acts like a click, setting both the tick and the box's enabled state. A user without
    // ownership rights then has the box disabled again.
    f.NeedPasswordClicked(r.NeedPassword != 0);
    f.Password = r.Password;
    if (!ownership) f.PasswordEnabled = false;
    f.MaxUsers = r.MaxUsers;
    f.MinMoney = r.MinBalance;
    // Stored as the lowest user class; 0 and 1 both let everybody in.
    const int cls = r.MinUserClass <= 1 ? 0 : r.MinUserClass - 1;
    if (cls >= 0 && cls < 3) f.MinUserType = cls;
    f.FlowerQty = r.GiftPacingStep;
    f.Note = r.Description;
    for (size_t i = 0; i < 3; ++i) f.Welcome[i] = Trim(r.WelcomeTexts[i]);
    if (r.PublicChatBar >= 0 && r.PublicChatBar < 3) f.PublicBar = r.PublicChatBar;
    if (r.PrivateChatBar >= 0 && r.PrivateChatBar < 3) f.PrivateBar = r.PrivateChatBar;
    f.NoRegisteredOnMic = r.NoRegisteredOnMic != 0;
    // A period of 100 ms selects item 2. A period not in kGiftPeriods keeps the box's item.
    if (int g = IndexOf(kGiftPeriods, r.GiftPacingMs); g >= 0) f.GiftSpeed = g;
    f.RegisterChatTime = r.RegisteredChatWaitS;
    f.Font = ParseWelcomeStyle(r.WelcomeStyle);
    // Only the value 1 turns the queue off; every other value leaves it on.
    f.AutoQueue = r.AutoQueueOff != 1;
    f.MicItems.clear();
    // At most 32 items are built, and a MicCount of 0 or less builds none.
    for (int i = 1; i <= r.MicCount && i <= 32; ++i) f.MicItems.push_back(std::to_string(i) + "号公麦");
    f.AutoQueueMic = r.AutoQueueMic < f.MicItems.size() ? r.AutoQueueMic : -1;
    // Zero or negative minutes fall back to "5".
    f.MicTime = r.AutoQueueMinutes > 0 ? std::to_string(r.AutoQueueMinutes) : std::string("5");
    for (size_t i = 0; i < 4; ++i) f.BtnNames[i] = r.LinkCaptions[i];
    // Button 1..4 lead to the targets stored at 526, 324, 425 and 627.
    f.Urls = {Trim(r.LinkTargets[2]), Trim(r.LinkTargets[0]), Trim(r.LinkTargets[1]), Trim(r.LinkTargets[3])};
}

TRoomInfo SaveRoomSettings(const TRoomMngFields& f) {
    // Fields the window does not edit keep TRoomInfo's defaults.
    TRoomInfo r;
    // Nothing but what the window edits goes out.
    r.ServerGroup = 0;
    r.MicCount = 0;
    r.RoomID = NumberOf(f.RoomId);
    r.RoomName = f.RoomName;
    r.OwnerID = NumberOf(f.OwnerID);
    for (size_t i = 0; i < 3; ++i) r.ViceOwners[i] = NumberOf(f.ViceOwners[i]);
    static const int16_t kKinds[] = {0, 1, 9, 8};
    // Items 0 to 3 map back to kinds 0, 1, 9 and 8. -1, meaning no item, is stored as -1.
    r.RoomKind = f.RoomKind >= 0 && f.RoomKind < 4 ? kKinds[f.RoomKind] : static_cast<int16_t>(f.RoomKind);
    r.NeedPassword = f.NeedPassword ? 1 : 0;
    // An unticked password box saves the record's default password, not the text typed.
    if (f.NeedPassword) r.Password = f.Password;
    r.Description = StripTagsFirstLine(f.Note);
    for (size_t i = 0; i < 3; ++i) r.WelcomeTexts[i] = StripTagsFirstLine(f.Welcome[i]);
    r.MaxUsers = static_cast<int16_t>(f.MaxUsers);
    // This reverses the entry-class mapping: item 0 saves class 1, and no item saves 0.
    r.MinUserClass = static_cast<int16_t>(f.MinUserType >= 0 ? f.MinUserType + 1 : 0);
    r.MinBalance = static_cast<int16_t>(f.MinMoney);
    r.GiftPacingStep = f.FlowerQty;
    r.RegisteredChatWaitS = f.RegisterChatTime;
    // A speed outside the six items saves a period of 0.
    r.GiftPacingMs = f.GiftSpeed >= 0 && f.GiftSpeed < 6 ? kGiftPeriods[f.GiftSpeed] : 0;
    r.PublicChatBar = static_cast<int16_t>(f.PublicBar);
    r.PrivateChatBar = static_cast<int16_t>(f.PrivateBar);
    r.NoRegisteredOnMic = f.NoRegisteredOnMic ? 1 : 0;
    r.WelcomeStyle = BuildWelcomeStyle(f.Font);
    r.AutoQueueOff = f.AutoQueue ? 0 : 1;
    r.AutoQueueMic = static_cast<uint8_t>(f.AutoQueueMic);
    // Empty or non-numeric minutes save 0.
    r.AutoQueueMinutes = NumberOf(f.MicTime);
    for (size_t i = 0; i < 4; ++i) r.LinkCaptions[i] = f.BtnNames[i];
    // This reverses the fill order, so Urls[0] goes back to LinkTargets[2] and each target returns
    // to its own slot.
    r.LinkTargets = {f.Urls[1], f.Urls[2], f.Urls[0], f.Urls[3]};
    return r;
}

} // namespace kel
