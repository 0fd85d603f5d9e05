/*
 * Packs and unpacks the 37-byte video frame header, and cuts coded frames into packages of at most
 * 1000 data bytes. Writing goes straight into raw bytes as little-endian values through Put32.
 * Reading goes through WireReader and rejects any other magic. WriteVideoPackage copies a coded
 * frame's whole header into every package and overwrites only the piece length. So a stamp or data
 * size patched into the frame beforehand appears in each of its packages.
 */
#include "protocol/VideoLayout.h"

#include <algorithm>
#include <cstring>

#include "foundation/WireReader.h"

namespace kel {
namespace {

// Indexed by the mode value 0..4. VideoModeSize and VideoModeOf both use this one table, so a size
// and its mode always match.
constexpr TVideoSize kModeSizes[kVideoModeCount] = {{160, 120}, {176, 144}, {320, 240}, {352, 288}, {640, 480}};
constexpr size_t kStampAt = 24;
constexpr size_t kDataSizeAt = 29;
constexpr size_t kPieceAt = 33;

// Byte i gets bits 8i..8i+7, so the output is little-endian whatever the host byte order is.
void Put32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

} // namespace

std::optional<TVideoSize> VideoModeSize(int32_t mode)
{
    if (mode < 0 || mode >= kVideoModeCount) return std::nullopt;
    return kModeSizes[mode];
}

int32_t VideoModeOf(int32_t width, int32_t height)
{
    for (int32_t m = 0; m < kVideoModeCount; ++m)
        if (kModeSizes[m].width == width && kModeSizes[m].height == height) return m;
    return -1;
}

bool WriteVideoHeader(std::span<uint8_t> out, const TVideoFrameHeader& h)
{
    if (out.size() < kVideoHeaderBytes) return false;
    uint8_t* p = out.data();
    Put32(p, kVideoFrameMagic);
    Put32(p + 4, h.number);
    Put32(p + 8, static_cast<uint32_t>(h.mode));
    Put32(p + 12, static_cast<uint32_t>(h.width));
    Put32(p + 16, static_cast<uint32_t>(h.height));
    Put32(p + 20, static_cast<uint32_t>(h.bits));
    Put32(p + kStampAt, h.stamp);
    // Flags is a single byte, which puts the data size at the unaligned offset 29 and the piece
    // length at 33.
    p[28] = h.flags;
    Put32(p + kDataSizeAt, static_cast<uint32_t>(h.data_size));
    Put32(p + kPieceAt, static_cast<uint32_t>(h.piece));
    return true;
}

std::optional<TVideoFrameHeader> ReadVideoHeader(std::span<const uint8_t> bytes)
{
    WireReader r(bytes);
    const int32_t magic = r.I32();
    TVideoFrameHeader h;
    h.number = r.U32();
    h.mode = r.I32();
    h.width = r.I32();
    h.height = r.I32();
    h.bits = r.I32();
    h.stamp = r.U32();
    h.flags = r.U8();
    h.data_size = r.I32();
    h.piece = r.I32();
    // Every field is read before anything is checked. A buffer shorter than 37 bytes fails Ok, and
    // a wrong magic is refused. No other field is checked here.
    if (!r.Ok() || magic != kVideoFrameMagic) return std::nullopt;
    return h;
}

bool IsVideoPicture(const TVideoFrameHeader& h)
{
    auto size = VideoModeSize(h.mode);
    return size && size->width == h.width && size->height == h.height && h.bits == kVideoBitsPerPixel;
}

std::optional<TVideoPackageView> ReadVideoPackage(std::span<const uint8_t> bytes)
{
    auto h = ReadVideoHeader(bytes);
    // A negative piece or one above 1000 is refused before it is compared with the size.
    if (!h || h->piece < 0 || h->piece > kVideoPieceBytes) return std::nullopt;
    // The header read succeeded, so there are at least 37 bytes and this subtraction cannot wrap.
    if (bytes.size() - kVideoHeaderBytes != static_cast<size_t>(h->piece)) return std::nullopt;
    return TVideoPackageView{*h, bytes.subspan(kVideoHeaderBytes)};
}

size_t WriteVideoPackage(std::span<uint8_t> out, std::span<const uint8_t> coded_frame, int32_t index, bool& more)
{
    more = false;
    if (index < 0 || coded_frame.size() < kVideoHeaderBytes) return 0;
    const size_t data = coded_frame.size() - kVideoHeaderBytes;
    // For example, with D = 2500, index 2 starts at from = 2000 and gets piece = 500.
    const size_t from = static_cast<size_t>(index) * kVideoPieceBytes;
    // Package `index` exists while its start is within the data; the start
    // may equal the end (the empty package after a multiple of 1000).
    if (from > data) return 0;
    // Every package but the last carries 1000 bytes. The last one carries whatever is left, and
    // that can be 0.
    const size_t piece = std::min<size_t>(kVideoPieceBytes, data - from);
    if (out.size() < kVideoHeaderBytes + piece) return 0;
    // The whole header is taken from the frame, then only the piece length at 33 is overwritten.
    std::memcpy(out.data(), coded_frame.data(), kVideoHeaderBytes);
    Put32(out.data() + kPieceAt, static_cast<uint32_t>(piece));
    if (piece) std::memcpy(out.data() + kVideoHeaderBytes, coded_frame.data() + kVideoHeaderBytes + from, piece);
    // With D = 2500, index 2 gives more = (3000 <= 2500) = false. With D = 2000, index 1 gives
    // more = true, and index 2 is the empty package that ends the frame.
    more = from + kVideoPieceBytes <= data;
    return kVideoHeaderBytes + piece;
}

bool PatchVideoStamp(std::span<uint8_t> frame, uint32_t stamp)
{
    // These patch the header already written at the front of a frame buffer; no other bytes
    // change.
    if (frame.size() < kVideoHeaderBytes) return false;
    Put32(frame.data() + kStampAt, stamp);
    return true;
}

bool PatchVideoDataSize(std::span<uint8_t> frame, int32_t data_size)
{
    if (frame.size() < kVideoHeaderBytes) return false;
    Put32(frame.data() + kDataSizeAt, static_cast<uint32_t>(data_size));
    return true;
}

} // namespace kel
