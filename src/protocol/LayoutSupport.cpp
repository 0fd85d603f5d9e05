/*
 * Implements the 8-byte head every message opens with (an int32 signature, then the int32 command
 * code), its check, a look at the code without a full decode, a bound for record counts and the
 * length-prefixed GBK text. ReadMessageHead rewinds to offset 0 first, so a reader may arrive at
 * any position.
 */
#include "protocol/LayoutSupport.h"

#include "foundation/Gbk.h"

namespace kel {

void WriteMessageHead(WireWriter& w, int32_t code) {
    w.I32(cmd::kMessageSignature).I32(code);
}

bool ReadMessageHead(WireReader& r, int32_t code, size_t min_len) {
    // The 8-byte floor still holds when min_len is smaller; with min_len 4, a 6-byte message is
    // refused.
    if (r.Size() < min_len || r.Size() < 8) return false;
    r.Seek(0);
    if (r.I32() != cmd::kMessageSignature) return false;
    return r.I32() == code && r.Ok();
}

int32_t MessageCode(const uint8_t* data, size_t len) {
    if (len < 8) return -1;
    WireReader r(data, len);
    // Skips the signature without checking it, so this returns the code of any message of 8 bytes
    // or more.
    r.Seek(4);
    return r.I32();
}

bool CountFits(const WireReader& r, int32_t count, size_t records_at, size_t record_len) {
    if (count < 0 || records_at > r.Size()) return false;
    size_t room = r.Size() - records_at;
    // Dividing the room, rather than multiplying the count, cannot overflow; with 100 bytes after
    // records_at and 21-byte records, 4 fit and a count of 5 fails.
    return static_cast<size_t>(count) <= room / record_len;
}

void WriteCountedText(WireWriter& w, const std::string& utf8, size_t max) {
    std::string gbk = Utf8ToGbk(utf8, max);
    w.I32(static_cast<int32_t>(gbk.size())).Bytes(gbk.data(), gbk.size());
}

bool ReadCountedText(WireReader& r, std::string& utf8, size_t max) {
    int32_t len = r.I32();
    if (!r.Ok() || len < 0 || static_cast<size_t>(len) > max || !r.Has(static_cast<size_t>(len)))
        return false;
    auto bytes = r.Bytes(static_cast<size_t>(len));
    utf8 = GbkToUtf8(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    return r.Ok();
}

} // namespace kel
