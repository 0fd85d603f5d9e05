/*
 * Converts the loudspeaker messages between UTF-8 strings and GBK bytes on the wire. The request
 * carries one counted text. The broadcast carries the text, the link caption and the link target
 * back to back under one total length, with the caption and target lengths in the shared settings
 * block. Readers check every length before taking any bytes.
 */
#include "protocol/LabaMessages.h"

#include "foundation/Gbk.h"
#include "protocol/LayoutSupport.h"

namespace kel {

namespace {

std::string FromGbk(std::span<const uint8_t> bytes) {
    return GbkToUtf8(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

} // namespace

void LabaSettings::Write(WireWriter& w) const {
    // Four zero bytes at 14 separate the repeat count from the font name; Read skips them.
    w.I32(UserID).I32(RoomID).U8(Kind).U8(BackIndex).I32(Repeat).I32(0).StrN(FontName, 15);
    w.I32(FontSize).I32(FontColor).U8(FontStyles).I32(CaptionLength).I32(TargetLength);
}

// Returns nothing, so a short message shows up only in the caller's r.Ok().
void LabaSettings::Read(WireReader& r) {
    UserID = r.I32();
    RoomID = r.I32();
    Kind = r.U8();
    BackIndex = r.U8();
    Repeat = r.I32();
    r.Skip(4);
    FontName = r.StrN(15);
    FontSize = r.I32();
    FontColor = r.I32();
    FontStyles = r.U8();
    CaptionLength = r.I32();
    TargetLength = r.I32();
}

void SendLabaRequest::Write(WireWriter& w) const {
    Head.Write(w, kCode);
    w.PadTo(32).StrN(NickName, 30);
    Settings.Write(w);
    const std::string gbk = Utf8ToGbk(Text, kMaxLabaText);
    // The length written is that of the converted, cut bytes, so it matches the bytes that follow.
    w.I32(static_cast<int32_t>(gbk.size())).Bytes(gbk.data(), gbk.size());
}

bool SendLabaRequest::Read(WireReader& r) {
    if (!Head.Read(r, kCode, kFixedLength)) return false;
    r.Seek(32);
    NickName = r.StrN(30);
    Settings.Read(r);
    const int32_t len = r.I32();
    // r.Ok() is tested first because a failed read makes len unusable. Has then confirms that all
    // len bytes are present before Bytes takes them.
    if (!r.Ok() || len < 0 || static_cast<size_t>(len) > kMaxLabaText || !r.Has(static_cast<size_t>(len)))
        return false;
    Text = FromGbk(r.Bytes(static_cast<size_t>(len)));
    return r.Ok();
}

void LabaAnswer::Write(WireWriter& w) const {
    WriteMessageHead(w, kCode);
    w.I32(UserID).PadTo(16).I32(Result).I32(Coins);
}

bool LabaAnswer::Read(WireReader& r) {
    if (!ReadMessageHead(r, kCode, kLength)) return false;
    UserID = r.I32();
    r.Seek(16);
    Result = r.I32();
    Coins = r.I32();
    return r.Ok();
}

void LabaBroadcast::Write(WireWriter& w) const {
    const std::string text = Utf8ToGbk(Text, kMaxLabaText);
    const std::string caption = Utf8ToGbk(LinkCaption, kMaxLabaLink);
    const std::string target = Utf8ToGbk(LinkTarget, kMaxLabaLink);
    // A copy, so the caller's settings keep their own lengths. For example, a 10-byte text with a
    // 4-byte caption and a 20-byte target gives A 4, B 20 and T 34.
    LabaSettings s = Settings;
    s.CaptionLength = static_cast<int32_t>(caption.size());
    s.TargetLength = static_cast<int32_t>(target.size());
    WriteMessageHead(w, kCode);
    w.I32(UserID).PadTo(16).StrN(NickName, 30);
    s.Write(w);
    w.I32(static_cast<int32_t>(text.size() + caption.size() + target.size()));
    w.Bytes(text.data(), text.size()).Bytes(caption.data(), caption.size()).Bytes(target.data(), target.size());
}

bool LabaBroadcast::Read(WireReader& r) {
    if (!ReadMessageHead(r, kCode, kFixedLength)) return false;
    UserID = r.I32();
    r.Seek(16);
    NickName = r.StrN(30);
    Settings.Read(r);
    // 64-bit values keep a + b from overflowing when both are near the int32 maximum.
    const int64_t total = r.I32();
    const int64_t a = Settings.CaptionLength;
    const int64_t b = Settings.TargetLength;
    if (!r.Ok() || total < 0 || a < 0 || b < 0 || a + b > total) return false;
    if (static_cast<uint64_t>(total) > r.Remaining()) return false;
    // This cannot be negative, because a + b is at most total. With T 34, A 4 and B 20, the text
    // is 10 bytes.
    const int64_t text_len = total - a - b;
    if (static_cast<uint64_t>(text_len) > kMaxLabaText || static_cast<uint64_t>(a) > kMaxLabaLink ||
        static_cast<uint64_t>(b) > kMaxLabaLink)
        return false;
    Text = FromGbk(r.Bytes(static_cast<size_t>(text_len)));
    LinkCaption = FromGbk(r.Bytes(static_cast<size_t>(a)));
    LinkTarget = FromGbk(r.Bytes(static_cast<size_t>(b)));
    return r.Ok();
}

} // namespace kel
