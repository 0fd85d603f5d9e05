/*
 * Writes and reads the room's user messages and the own account's notices. Each Write puts the
 * message head first, then fields at fixed offsets, using PadTo to fill gaps. Each Read checks the
 * code and a minimum length, seeks to the same offsets and then gives back the reader's state, so
 * a message that is too short is refused instead of being half filled. The number-and-nickname
 * list is a template. Its definitions live here and are instantiated below for the three list
 * codes.
 */
#include "protocol/RoomUserMessages.h"

#include <algorithm>

#include "foundation/Gbk.h"
#include "protocol/LayoutSupport.h"

namespace kel {

void ProfileQuery::Write(WireWriter& w) const {
    Head.Write(w, kCode);
    w.I32(AskedID);
}

bool ProfileQuery::Read(WireReader& r) {
    if (!Head.Read(r, kCode, kLength)) return false;
    AskedID = r.I32();
    return r.Ok();
}

void TUserProfile::Write(WireWriter& w) const {
    const size_t base = w.Size();
    w.I32(UserID).StrN(NickName, 30).PadTo(base + 37).I16(Sex).I16(Age);
    w.PadTo(base + 45).StrN(LevelText, 10).StrN(Country, 50).StrN(Province, 50);
    w.StrN(Phone, 30).StrN(Mobile, 30).StrN(Email, 30).StrN(QQ, 30).StrN(Note, 250);
    w.I16(ContactHidden);
}

bool TUserProfile::Read(WireReader& r) {
    const size_t base = r.Pos();
    // The whole 535-byte record must be present before any field is read, so a refused profile
    // leaves every field as it was.
    if (!r.Has(kLength)) {
        r.Skip(kLength); // clears Ok()
        return false;
    }
    UserID = r.I32();
    NickName = r.StrN(30);
    // The nickname is read from offset 4, and the Seek then lands on the sex field at 37 without
    // depending on how many bytes StrN consumed. The bytes in between are never read.
    r.Seek(base + 37);
    Sex = r.I16();
    Age = r.I16();
    // The bytes between the age field and offset 45 are skipped without being read.
    r.Seek(base + 45);
    LevelText = r.StrN(10);
    Country = r.StrN(50);
    Province = r.StrN(50);
    Phone = r.StrN(30);
    Mobile = r.StrN(30);
    Email = r.StrN(30);
    QQ = r.StrN(30);
    Note = r.StrN(250);
    ContactHidden = r.I16();
    return r.Ok();
}

void ProfileAnswer::Write(WireWriter& w) const {
    WriteMessageHead(w, kCode);
    // The profile record starts at offset 20, right after the message head and its padding, which
    // is where Read seeks.
    w.PadTo(20);
    Profile.Write(w);
}

bool ProfileAnswer::Read(WireReader& r) {
    if (!ReadMessageHead(r, kCode, kLength)) return false;
    r.Seek(20);
    return Profile.Read(r);
}

void AddressQuery::Write(WireWriter& w) const {
    WriteMessageHead(w, kCode);
    w.I32(UserID).I32(RoomID).I32(RoomTicket).I32(AskedID).PadTo(kLength);
}

bool AddressQuery::Read(WireReader& r) {
    if (!ReadMessageHead(r, kCode, kLength)) return false;
    UserID = r.I32();
    RoomID = r.I32();
    RoomTicket = r.I32();
    AskedID = r.I32();
    return r.Ok();
}

void AddressAnswer::Write(WireWriter& w) const {
    WriteMessageHead(w, kCode);
    w.PadTo(20).I32(UserID).U32(Ip).I32(Status);
}

bool AddressAnswer::Read(WireReader& r) {
    if (!ReadMessageHead(r, kCode, kLength)) return false;
    r.Seek(20);
    UserID = r.I32();
    Ip = r.U32();
    Status = r.I32();
    return r.Ok();
}

void ManagerListQuery::Write(WireWriter& w) const {
    Head.Write(w, kCode);
}

bool ManagerListQuery::Read(WireReader& r) {
    return Head.Read(r, kCode, kLength);
}

template <int32_t Code>
void NumberNickList<Code>::Write(WireWriter& w) const {
    // The list is cut to kMaxEntries. The count that is written is the cut count, so a reader
    // never expects more entries than follow it.
    const size_t n = std::min(Users.size(), kMaxEntries);
    WriteMessageHead(w, kCode);
    w.PadTo(20).I32(static_cast<int32_t>(n));
    for (size_t i = 0; i < n; ++i) w.I32(Users[i].UserID).StrN(Users[i].NickName, 30);
}

template <int32_t Code>
bool NumberNickList<Code>::Read(WireReader& r) {
    // Only the 24 fixed bytes are required here. The entries depend on N, so N goes through
    // CountFits before it is used to size Users.
    if (!ReadMessageHead(r, kCode, 24)) return false;
    r.Seek(20);
    int32_t n = r.I32();
    if (!CountFits(r, n, 24, kEntryLength)) return false;
    // assign drops any entries from an earlier read and makes exactly N new ones.
    Users.assign(static_cast<size_t>(n), {});
    for (auto& m : Users) {
        m.UserID = r.I32();
        m.NickName = r.StrN(30);
    }
    return r.Ok();
}

// These explicit instantiations are what let the three list types use the member definitions in
// this file.
template struct NumberNickList<cmd::kManagerList>;
template struct NumberNickList<cmd::kUserBlackList>;
template struct NumberNickList<cmd::kTempManagerList>;

void RoomRestartNotice::Write(WireWriter& w) const {
    WriteMessageHead(w, kCode);
    w.PadTo(16).StrN(Reason, 255).PadTo(kLength);
}

bool RoomRestartNotice::Read(WireReader& r) {
    // At least 17 bytes are needed: the head plus the length byte. The text then needs only as
    // many bytes as that length byte gives, not the full 272.
    if (!ReadMessageHead(r, kCode, 17)) return false;
    r.Seek(16);
    const uint8_t n = r.U8();
    auto text = r.Bytes(n);
    // If Bytes(n) ran past the end, the reader has failed, and Reason is left unchanged.
    if (!r.Ok()) return false;
    Reason = GbkToUtf8(std::string_view(reinterpret_cast<const char*>(text.data()), text.size()));
    return true;
}

void BalanceChanged::Write(WireWriter& w) const {
    WriteMessageHead(w, kCode);
    w.PadTo(20).I32(Coins);
}

bool BalanceChanged::Read(WireReader& r) {
    if (!ReadMessageHead(r, kCode, kLength)) return false;
    r.Seek(20);
    Coins = r.I32();
    return r.Ok();
}

} // namespace kel
