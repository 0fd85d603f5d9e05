/*
 * Gives the room settings and room notice messages their Write and Read. The settings messages put
 * a fixed prefix before a Room record and let Room write and read its own body. The notice
 * messages end in a length-prefixed GBK text. Their Read checks only kFixedLength through the
 * head, and ReadCountedText then checks the variable tail.
 */
#include "protocol/RoomSettingsMessages.h"

#include "protocol/LayoutSupport.h"

namespace kel {

void RoomSettingsQuery::Write(WireWriter& w) const { Head.Write(w, kCode); }

bool RoomSettingsQuery::Read(WireReader& r) { return Head.Read(r, kCode, kLength); }

void RoomSettingsAnswer::Write(WireWriter& w) const {
    WriteMessageHead(w, kCode);
    // Zeroes 8..19 so the Room record starts at 20; Read seeks to the same offset.
    w.PadTo(20);
    Room.Write(w);
}

bool RoomSettingsAnswer::Read(WireReader& r) {
    if (!ReadMessageHead(r, kCode, kLength)) return false;
    r.Seek(20);
    // Either a refusal from Room.Read or a short reader fails the decode.
    return Room.Read(r) && r.Ok();
}

void RoomSettingsSave::Write(WireWriter& w) const {
    Head.Write(w, kCode);
    Room.Write(w);
}

bool RoomSettingsSave::Read(WireReader& r) {
    if (!Head.Read(r, kCode, kLength)) return false;
    return Room.Read(r) && r.Ok();
}

void RoomInfoChanged::Write(WireWriter& w) const {
    WriteMessageHead(w, kCode);
    // Unlike the answer, this message's Room record starts at 16.
    w.PadTo(16);
    Room.Write(w);
}

bool RoomInfoChanged::Read(WireReader& r) {
    if (!ReadMessageHead(r, kCode, kLength)) return false;
    r.Seek(16);
    return Room.Read(r) && r.Ok();
}

void RoomNoticeRequest::Write(WireWriter& w) const {
    Head.Write(w, kCode);
    // Zeroes the bytes after the header up to 30; the nick fills 30..60, so the text's length
    // lands at 61.
    w.PadTo(30).StrN(NickName, 30);
    WriteCountedText(w, Text, kMaxNoticeText);
}

bool RoomNoticeRequest::Read(WireReader& r) {
    if (!Head.Read(r, kCode, kFixedLength)) return false;
    r.Seek(30);
    NickName = r.StrN(30);
    // Fails on a text length that is negative, above kMaxNoticeText or longer than the remaining
    // bytes.
    return ReadCountedText(r, Text, kMaxNoticeText);
}

void RoomNoticeBroadcast::Write(WireWriter& w) const {
    WriteMessageHead(w, kCode);
    // Poster at 8..11, zeroes 12..19, nick 20..50, then the counted text from 51.
    w.I32(PosterID).PadTo(20).StrN(PosterNick, 30);
    WriteCountedText(w, Text, kMaxNoticeText);
}

bool RoomNoticeBroadcast::Read(WireReader& r) {
    if (!ReadMessageHead(r, kCode, kFixedLength)) return false;
    PosterID = r.I32();
    r.Seek(20);
    PosterNick = r.StrN(30);
    return ReadCountedText(r, Text, kMaxNoticeText);
}

} // namespace kel
