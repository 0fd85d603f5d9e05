/*
 * Gives each private mic layout a Write and a Read. Write emits a head, then each field at its
 * fixed offset, with PadTo zero-filling the unnamed gaps. Read first checks length and code
 * through the head, then uses Seek to jump over each gap. Requests open with a RoomRequestHeader
 * or the 20-byte short head; the other messages carry only signature and code. Every Read ends
 * with r.Ok(), so any short read fails the whole decode.
 */
#include "protocol/PriMicMessages.h"

#include "protocol/LayoutSupport.h"

namespace kel {

namespace {

// The short room header: signature, code, own number, room, room ticket.
void WriteShortHead(WireWriter& w, const RoomRequestHeader& h, int32_t code) {
    // 8 bytes of head plus three int32 make the 20-byte short header.
    WriteMessageHead(w, code);
    w.I32(h.UserID).I32(h.RoomID).I32(h.RoomTicket);
}

bool ReadShortHead(WireReader& r, RoomRequestHeader& h, int32_t code, size_t len) {
    // Once the head check has confirmed `len` bytes, the three reads at 8..19 cannot run short for
    // any len of 20 or more.
    if (!ReadMessageHead(r, code, len)) return false;
    h.UserID = r.I32();
    h.RoomID = r.I32();
    h.RoomTicket = r.I32();
    return r.Ok();
}

} // namespace

void WatchRequest::Write(WireWriter& w) const {
    Head.Write(w, kCode);
    // The layout offsets show each StrN(…, 30) taking 31 bytes: nick 26..56, owner 57..60.
    // PadTo(64) then zeroes 61..63.
    w.StrN(NickName, 30).I32(OwnerID).PadTo(kLength);
}

bool WatchRequest::Read(WireReader& r) {
    if (!Head.Read(r, kCode, kLength)) return false;
    NickName = r.StrN(30);
    OwnerID = r.I32();
    return r.Ok();
}

void WatchNotice::Write(WireWriter& w) const {
    WriteMessageHead(w, kCode);
    // PadTo(26) zeroes 8..25; after nick 26..56 and requester 57..60, PadTo(63) zeroes 61..62, so
    // MustConfirm lands on the last byte, 63.
    w.PadTo(26).StrN(NickName, 30).I32(RequesterID).PadTo(63).U8(MustConfirm);
}

bool WatchNotice::Read(WireReader& r) {
    if (!ReadMessageHead(r, kCode, kLength)) return false;
    // Bytes 8..25 are skipped unread, so whatever they hold is ignored.
    r.Seek(26);
    NickName = r.StrN(30);
    RequesterID = r.I32();
    r.Seek(63);
    MustConfirm = r.U8();
    return r.Ok();
}

void WatchAnswerRequest::Write(WireWriter& w) const {
    WriteShortHead(w, Head, kCode);
    // 20 + 31 + 4 + 1 = 56, so the fields fill kLength exactly and need no pad.
    w.StrN(NickName, 30).I32(RequesterID).U8(Accepted);
}

bool WatchAnswerRequest::Read(WireReader& r) {
    if (!ReadShortHead(r, Head, kCode, kLength)) return false;
    NickName = r.StrN(30);
    RequesterID = r.I32();
    Accepted = r.U8();
    return r.Ok();
}

void WatchAnswer::Write(WireWriter& w) const {
    WriteMessageHead(w, kCode);
    // Viewer at 8..11; PadTo(20) zeroes 12..19 before the owner nick.
    w.I32(ViewerID).PadTo(20).StrN(OwnerNick, 30).I32(OwnerID).U8(Accepted);
}

bool WatchAnswer::Read(WireReader& r) {
    if (!ReadMessageHead(r, kCode, kLength)) return false;
    ViewerID = r.I32();
    r.Seek(20);
    OwnerNick = r.StrN(30);
    OwnerID = r.I32();
    Accepted = r.U8();
    return r.Ok();
}

void WatchFailed::Write(WireWriter& w) const {
    WriteMessageHead(w, kCode);
    // PadTo(51) zeroes 8..50; owner 51..54 and reason 55..58 end at 59.
    w.PadTo(51).I32(OwnerID).I32(Reason);
}

bool WatchFailed::Read(WireReader& r) {
    if (!ReadMessageHead(r, kCode, kLength)) return false;
    r.Seek(51);
    OwnerID = r.I32();
    Reason = r.I32();
    return r.Ok();
}

void WatchStart::Write(WireWriter& w) const {
    WriteMessageHead(w, kCode);
    // After nick 20..50 and owner 51..54 come state 55, address 56..59 and port 60..61, reaching
    // 62.
    w.I32(ViewerID).PadTo(20).StrN(OwnerNick, 30).I32(OwnerID).U8(State).U32(MediaIp).U16(MediaPort);
}

bool WatchStart::Read(WireReader& r) {
    if (!ReadMessageHead(r, kCode, kLength)) return false;
    ViewerID = r.I32();
    r.Seek(20);
    OwnerNick = r.StrN(30);
    OwnerID = r.I32();
    State = r.U8();
    MediaIp = r.U32();
    MediaPort = r.U16();
    return r.Ok();
}

void StopWatchRequest::Write(WireWriter& w) const {
    WriteShortHead(w, Head, kCode);
    // PadTo(57) zeroes 20..56 after the short header.
    w.PadTo(57).I32(OwnerID);
}

bool StopWatchRequest::Read(WireReader& r) {
    if (!ReadShortHead(r, Head, kCode, kLength)) return false;
    r.Seek(57);
    OwnerID = r.I32();
    return r.Ok();
}

void ViewerStopped::Write(WireWriter& w) const {
    WriteMessageHead(w, kCode);
    w.PadTo(57).I32(ViewerID);
}

bool ViewerStopped::Read(WireReader& r) {
    if (!ReadMessageHead(r, kCode, kLength)) return false;
    r.Seek(57);
    ViewerID = r.I32();
    return r.Ok();
}

void ForbidViewerRequest::Write(WireWriter& w) const {
    WriteShortHead(w, Head, kCode);
    w.PadTo(26).StrN(NickName, 30).I32(ViewerID);
}

bool ForbidViewerRequest::Read(WireReader& r) {
    if (!ReadShortHead(r, Head, kCode, kLength)) return false;
    r.Seek(26);
    NickName = r.StrN(30);
    ViewerID = r.I32();
    return r.Ok();
}

void ViewerForbidden::Write(WireWriter& w) const {
    WriteMessageHead(w, kCode);
    w.I32(ViewerID).PadTo(26).StrN(OwnerNick, 30).I32(OwnerID);
}

bool ViewerForbidden::Read(WireReader& r) {
    if (!ReadMessageHead(r, kCode, kLength)) return false;
    ViewerID = r.I32();
    r.Seek(26);
    OwnerNick = r.StrN(30);
    OwnerID = r.I32();
    return r.Ok();
}

void NewViewer::Write(WireWriter& w) const {
    WriteMessageHead(w, kCode);
    // PadTo(16) zeroes 8..15; flag 16, viewer 20 and nick 24..54 reach 55.
    w.PadTo(16).I32(Unforbiddable).I32(ViewerID).StrN(NickName, 30);
}

bool NewViewer::Read(WireReader& r) {
    if (!ReadMessageHead(r, kCode, kLength)) return false;
    r.Seek(16);
    Unforbiddable = r.I32();
    ViewerID = r.I32();
    NickName = r.StrN(30);
    return r.Ok();
}

void PaidMicPrice::Write(WireWriter& w) const {
    WriteMessageHead(w, kCode);
    w.PadTo(16).I32(OwnerID).I32(GiftID).I32(Count);
}

bool PaidMicPrice::Read(WireReader& r) {
    if (!ReadMessageHead(r, kCode, kLength)) return false;
    r.Seek(16);
    OwnerID = r.I32();
    GiftID = r.I32();
    Count = r.I32();
    return r.Ok();
}

void PayPaidMicRequest::Write(WireWriter& w) const {
    WriteShortHead(w, Head, kCode);
    // Head.Write is not used here; the echo pair is written by hand at 32 and 36, after the three
    // int32 fields. PadTo(43) zeroes 38..42.
    w.I32(OwnerID).I32(GiftID).I32(Count).I32(Head.EchoValue).I16(Head.EchoWord).PadTo(kLength);
}

bool PayPaidMicRequest::Read(WireReader& r) {
    if (!ReadShortHead(r, Head, kCode, kLength)) return false;
    OwnerID = r.I32();
    GiftID = r.I32();
    Count = r.I32();
    // The echo pair is read back into Head's own fields, just as it was taken from there on
    // writing.
    Head.EchoValue = r.I32();
    Head.EchoWord = r.I16();
    return r.Ok();
}

void PayPaidMicAnswer::Write(WireWriter& w) const {
    WriteMessageHead(w, kCode);
    // PadTo(38) zeroes 8..37; coins 38..41 and the result byte 42 reach 43.
    w.PadTo(38).I32(Coins).U8(Result);
}

bool PayPaidMicAnswer::Read(WireReader& r) {
    if (!ReadMessageHead(r, kCode, kLength)) return false;
    r.Seek(38);
    Coins = r.I32();
    Result = r.U8();
    return r.Ok();
}

void PaidMicStopped::Write(WireWriter& w) const {
    WriteMessageHead(w, kCode);
    // Viewer nick 12..42, then PadTo(57) zeroes 43..56; owner 57..60 and owner nick 61..91 reach
    // 92.
    w.I32(ViewerID).StrN(ViewerNick, 30).PadTo(57).I32(OwnerID).StrN(OwnerNick, 30);
}

bool PaidMicStopped::Read(WireReader& r) {
    if (!ReadMessageHead(r, kCode, kLength)) return false;
    ViewerID = r.I32();
    ViewerNick = r.StrN(30);
    r.Seek(57);
    OwnerID = r.I32();
    OwnerNick = r.StrN(30);
    return r.Ok();
}

void VideoClosed::Write(WireWriter& w) const {
    WriteMessageHead(w, kCode);
    // PadTo(16) zeroes 12..15 between the user number and the nick at 16..46.
    w.I32(UserID).PadTo(16).StrN(NickName, 30);
}

bool VideoClosed::Read(WireReader& r) {
    if (!ReadMessageHead(r, kCode, kLength)) return false;
    UserID = r.I32();
    r.Seek(16);
    NickName = r.StrN(30);
    return r.Ok();
}

} // namespace kel
