/*
 * Writes and reads the gift messages: giving a gift and its answer, the broadcast of a given gift,
 * the exchange of score for coins and its answer, and a single gift event record. Each Read checks
 * the head with the message's full length and takes the fields in the order Write puts them.
 */
#include "protocol/GiftMessages.h"

#include "protocol/LayoutSupport.h"

namespace kel {

void SendGiftRequest::Write(WireWriter& w) const {
    Head.Write(w, kCode);
    // The 26-byte header plus 12 bytes of numbers reaches 38. One zero byte follows, then the
    // dedication takes 41 bytes as a string[40], ending at 80, which is kLength.
    w.I32(ReceiverID).I32(GiftID).I32(Count).U8(0).StrN(Dedication, kDedicationMax);
}

bool SendGiftRequest::Read(WireReader& r) {
    if (!Head.Read(r, kCode, kLength)) return false;
    ReceiverID = r.I32();
    GiftID = r.I32();
    Count = r.I32();
    r.Skip(1);
    Dedication = r.StrN(kDedicationMax);
    return r.Ok();
}

void SendGiftAnswer::Write(WireWriter& w) const {
    WriteMessageHead(w, kCode);
    // Zeros from 24 to 58, then the two-byte given count at 59, make 61 bytes.
    w.PadTo(16).I32(Result).I32(ReceiverID).PadTo(59).I16(Given);
}

bool SendGiftAnswer::Read(WireReader& r) {
    if (!ReadMessageHead(r, kCode, kLength)) return false;
    r.Seek(16);
    Result = r.I32();
    ReceiverID = r.I32();
    r.Seek(59);
    Given = r.I16();
    return r.Ok();
}

void GiftGiven::Write(WireWriter& w) const {
    WriteMessageHead(w, kCode);
    w.I32(GiverID).PadTo(16).I32(ReceiverID).StrN(GiverNick, 30).StrN(ReceiverNick, 30);
    w.StrN(GiverLevel, 10).StrN(ReceiverLevel, 10);
    w.I32(GiftID).I32(TotalBefore).I32(Count).I32(PricePerGift).I32(ValuePerGift);
    w.I32(GiverCoinsAfter).I32(GiverScoreAfter).I32(ReceiverCoinsAfter).I32(ReceiverScoreAfter);
    // The credited byte at 140, the 5-byte unit ending at 146 and the 11-byte name ending at 157
    // put the kind at 157 to 160.
    w.U8(CreditedInCoins).StrN(Unit, 4).StrN(GiftName, 10).I32(Kind);
}

bool GiftGiven::Read(WireReader& r) {
    if (!ReadMessageHead(r, kCode, kLength)) return false;
    GiverID = r.I32();
    r.Seek(16);
    ReceiverID = r.I32();
    GiverNick = r.StrN(30);
    ReceiverNick = r.StrN(30);
    GiverLevel = r.StrN(10);
    ReceiverLevel = r.StrN(10);
    GiftID = r.I32();
    TotalBefore = r.I32();
    Count = r.I32();
    PricePerGift = r.I32();
    ValuePerGift = r.I32();
    GiverCoinsAfter = r.I32();
    GiverScoreAfter = r.I32();
    ReceiverCoinsAfter = r.I32();
    ReceiverScoreAfter = r.I32();
    CreditedInCoins = r.U8();
    Unit = r.StrN(4);
    GiftName = r.StrN(10);
    Kind = r.I32();
    return r.Ok();
}

void ExchangeGiftRequest::Write(WireWriter& w) const {
    Head.Write(w, kCode);
    w.I32(Score);
}

bool ExchangeGiftRequest::Read(WireReader& r) {
    if (!Head.Read(r, kCode, kLength)) return false;
    Score = r.I32();
    return r.Ok();
}

void ExchangeGiftAnswer::Write(WireWriter& w) const {
    WriteMessageHead(w, kCode);
    w.I32(UserID).PadTo(16).I32(Result).I32(CoinsCredited).I32(ScoreDebited);
}

bool ExchangeGiftAnswer::Read(WireReader& r) {
    if (!ReadMessageHead(r, kCode, kLength)) return false;
    UserID = r.I32();
    r.Seek(16);
    Result = r.I32();
    CoinsCredited = r.I32();
    ScoreDebited = r.I32();
    return r.Ok();
}

void GiftEventNotice::Write(WireWriter& w) const {
    WriteMessageHead(w, kCode);
    w.PadTo(16);
    Event.Write(w);
}

bool GiftEventNotice::Read(WireReader& r) {
    if (!ReadMessageHead(r, kCode, kLength)) return false;
    r.Seek(16);
    // Both the record's own result and the reader's state must hold.
    return Event.Read(r) && r.Ok();
}

} // namespace kel
