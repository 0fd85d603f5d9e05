/*
 * Reads and writes the admin messages through WireWriter and WireReader. Types with a Head member
 * write and check their start through it; the others use WriteMessageHead and ReadMessageHead and
 * place fields at fixed offsets, padding with PadTo when writing and jumping with Seek when
 * reading. Each Read returns false at once when the head check fails, otherwise reads its fields
 * in the same order Write puts them and returns r.Ok(). Templates share one layout among several
 * codes.
 */
#include "protocol/AdminMessages.h"

#include <algorithm>

#include "protocol/LayoutSupport.h"

namespace kel {

void KickRequest::Write(WireWriter& w) const {
    Head.Write(w, kCode);
    // Kind and TargetID follow the head directly, with no padding.
    w.U8(Kind).I32(TargetID);
}

bool KickRequest::Read(WireReader& r) {
    // A false head check ends the read before any field is taken.
    if (!Head.Read(r, kCode, kLength)) return false;
    Kind = r.U8();
    TargetID = r.I32();
    return r.Ok();
}

template <int32_t Code>
void TargetAnswer<Code>::Write(WireWriter& w) const {
    WriteMessageHead(w, kCode);
    // Result sits at offset 16; Read jumps to the same offset with Seek(16), so the two numbers
    // must change together.
    w.PadTo(16).I32(Result).U8(Status).I32(TargetID);
}

template <int32_t Code>
bool TargetAnswer<Code>::Read(WireReader& r) {
    if (!ReadMessageHead(r, kCode, kLength)) return false;
    r.Seek(16);
    Result = r.I32();
    Status = r.U8();
    TargetID = r.I32();
    return r.Ok();
}

// The template bodies live only in this file, so each code used elsewhere must be instantiated
// here.
template struct TargetAnswer<cmd::kKickAnswer>;
template struct TargetAnswer<cmd::kForbidChatAnswer>;

template <int32_t Code>
void SubjectNotice<Code>::Write(WireWriter& w) const {
    WriteMessageHead(w, kCode);
    // OperatorID comes before offset 16, then two 30-byte nick fields around Kind and SubjectID;
    // Read takes them in this order.
    w.I32(OperatorID).PadTo(16).StrN(OperatorNick, 30).U8(Kind).I32(SubjectID).StrN(SubjectNick, 30);
}

template <int32_t Code>
bool SubjectNotice<Code>::Read(WireReader& r) {
    if (!ReadMessageHead(r, kCode, kLength)) return false;
    OperatorID = r.I32();
    r.Seek(16);
    OperatorNick = r.StrN(30);
    Kind = r.U8();
    SubjectID = r.I32();
    SubjectNick = r.StrN(30);
    return r.Ok();
}

template struct SubjectNotice<cmd::kUserRemoved>;
template struct SubjectNotice<cmd::kChatForbidden>;

void ForbidChatRequest::Write(WireWriter& w) const {
    Head.Write(w, kCode);
    w.U8(Forbidden).I32(TargetID);
}

// Forbidden is one byte, read like KickRequest's Kind.
bool ForbidChatRequest::Read(WireReader& r) {
    if (!Head.Read(r, kCode, kLength)) return false;
    Forbidden = r.U8();
    TargetID = r.I32();
    return r.Ok();
}

void ForbidPriMicRequest::Write(WireWriter& w) const {
    Head.Write(w, kCode);
    // After TargetID the message is padded out to kLength; Read takes only TargetID and does not
    // skip the padding.
    w.I32(TargetID).PadTo(kLength);
}

bool ForbidPriMicRequest::Read(WireReader& r) {
    if (!Head.Read(r, kCode, kLength)) return false;
    TargetID = r.I32();
    return r.Ok();
}

template <int32_t Code>
void AppointRequest<Code>::Write(WireWriter& w) const {
    Head.Write(w, kCode);
    w.I32(TargetID);
}

template <int32_t Code>
bool AppointRequest<Code>::Read(WireReader& r) {
    if (!Head.Read(r, kCode, kLength)) return false;
    TargetID = r.I32();
    return r.Ok();
}

template struct AppointRequest<cmd::kAppointManager>;
template struct AppointRequest<cmd::kAppointTempManager>;

template <int32_t Code>
void ManagerRecordNotice<Code>::Write(WireWriter& w) const {
    WriteMessageHead(w, kCode);
    w.I32(OperatorID).PadTo(16).StrN(OperatorNick, 30);
    // User writes its own record after the nick; Read succeeds only when both User.Read and the
    // reader do.
    User.Write(w);
}

template <int32_t Code>
bool ManagerRecordNotice<Code>::Read(WireReader& r) {
    if (!ReadMessageHead(r, kCode, kLength)) return false;
    OperatorID = r.I32();
    r.Seek(16);
    OperatorNick = r.StrN(30);
    return User.Read(r) && r.Ok();
}

template struct ManagerRecordNotice<cmd::kManagerAppointed>;
template struct ManagerRecordNotice<cmd::kTempManagerAppointed>;
template struct ManagerRecordNotice<cmd::kTempManagerDismissed>;

template <int32_t Code>
void ListChangeRequest<Code>::Write(WireWriter& w) const {
    Head.Write(w, kCode);
    // Action is 16 bits here, unlike the one-byte Kind and Forbidden fields.
    w.I16(Action).I32(UserID);
}

template <int32_t Code>
bool ListChangeRequest<Code>::Read(WireReader& r) {
    if (!Head.Read(r, kCode, kLength)) return false;
    Action = r.I16();
    UserID = r.I32();
    return r.Ok();
}

template struct ListChangeRequest<cmd::kChangeManager>;
template struct ListChangeRequest<cmd::kChangeUserBlackList>;

void ManagerChangeRefused::Write(WireWriter& w) const {
    WriteMessageHead(w, kCode);
    // Result sits at offset 18, matching Seek(18) in Read.
    w.PadTo(18).I32(Result);
}

bool ManagerChangeRefused::Read(WireReader& r) {
    if (!ReadMessageHead(r, kCode, kLength)) return false;
    r.Seek(18);
    Result = r.I32();
    return r.Ok();
}

void ManagerChangedNotice::Write(WireWriter& w) const {
    WriteMessageHead(w, kCode);
    // Action goes between the nick and the user record, in Read's order.
    w.I32(OperatorID).PadTo(16).StrN(OperatorNick, 30).I16(Action);
    User.Write(w);
}

bool ManagerChangedNotice::Read(WireReader& r) {
    if (!ReadMessageHead(r, kCode, kLength)) return false;
    OperatorID = r.I32();
    r.Seek(16);
    OperatorNick = r.StrN(30);
    Action = r.I16();
    return User.Read(r) && r.Ok();
}

void DismissTempManagerRequest::Write(WireWriter& w) const {
    Head.Write(w, kCode);
    w.I32(UserID).PadTo(kLength);
}

bool DismissTempManagerRequest::Read(WireReader& r) {
    if (!Head.Read(r, kCode, kLength)) return false;
    UserID = r.I32();
    return r.Ok();
}

template <int32_t Code>
void ListQuery<Code>::Write(WireWriter& w) const {
    Head.Write(w, kCode);
}

template <int32_t Code>
bool ListQuery<Code>::Read(WireReader& r) {
    // A ListQuery has no body, so reading is only the head check.
    return Head.Read(r, kCode, kLength);
}

template struct ListQuery<cmd::kUserBlackListQuery>;
template struct ListQuery<cmd::kAddressBlackListQuery>;
template struct ListQuery<cmd::kTempManagerListQuery>;

void UserBlackListAnswer::Write(WireWriter& w) const {
    WriteMessageHead(w, kCode);
    // Result sits at offset 26, matching Seek(26) in Read.
    w.PadTo(26).I16(Result).I32(UserID);
}

bool UserBlackListAnswer::Read(WireReader& r) {
    if (!ReadMessageHead(r, kCode, kLength)) return false;
    r.Seek(26);
    Result = r.I16();
    UserID = r.I32();
    return r.Ok();
}

void AddressBlackList::Write(WireWriter& w) const {
    // Entries beyond kMaxEntries are not sent, and the count written is the number actually sent.
    const size_t n = std::min(Addresses.size(), kMaxEntries);
    WriteMessageHead(w, kCode);
    w.PadTo(20).I32(static_cast<int32_t>(n));
    for (size_t i = 0; i < n; ++i) w.StrN(Addresses[i], 15);
}

bool AddressBlackList::Read(WireReader& r) {
    // Only the fixed part, 24 bytes (offset 20 plus the four-byte count), is required here; the
    // entries are checked next.
    if (!ReadMessageHead(r, kCode, 24)) return false;
    r.Seek(20);
    const int32_t n = r.I32();
    // The count is checked against the bytes before Addresses is sized by it; a count of 3 then
    // reads three 15-byte strings.
    if (!CountFits(r, n, 24, kEntryLength)) return false;
    Addresses.assign(static_cast<size_t>(n), {});
    for (auto& a : Addresses) a = r.StrN(15);
    return r.Ok();
}

void AddressBlackListChangeRequest::Write(WireWriter& w) const {
    Head.Write(w, kCode);
    // Address takes a 15-byte field, the same width as each AddressBlackList entry.
    w.I16(Action).StrN(Address, 15);
}

bool AddressBlackListChangeRequest::Read(WireReader& r) {
    if (!Head.Read(r, kCode, kLength)) return false;
    Action = r.I16();
    Address = r.StrN(15);
    return r.Ok();
}

} // namespace kel
