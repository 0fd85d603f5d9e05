#pragma once
// The video stream's layouts: the five picture sizes (video modes), the
// 37-byte frame header that opens raw pictures, coded frames, decoded
// pictures and packages alike, and the video package that carries up to
// 1000 bytes of one coded frame on the video channel of the media
// transport. Little-endian, no padding:
//
//   0  int32  magic 9991
//   4  int32  frame number (coded frames: counted from 0 since the encoder started)
//   8  int32  video mode 0..4
//  12  int32  width in pixels
//  16  int32  height in pixels
//  20  int32  bits per pixel (24)
//  24  uint32 raw pictures: capture tick; packages: the package's stamp
//  28  uint8  flags: 2 = H.264 data, 80h = key frame
//  29  int32  data size D (picture bytes or coded bytes)
//  33  int32  packages: the piece length P of this package
//  37  ...    data
//
// Pictures are 3 bytes per pixel, blue, green, red, rows bottom-up.
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace kel {

enum TVideoDispMode : int32_t { vm160 = 0, vm176 = 1, vm320 = 2, vm352 = 3, vm640 = 4 };
constexpr int32_t kVideoModeCount = 5;

struct TVideoSize {
    int32_t width = 0;
    int32_t height = 0;
    int32_t Bytes() const { return width * height * 3; }
    bool operator==(const TVideoSize&) const = default;
};

// The size of a mode; nothing for a value outside 0..4.
std::optional<TVideoSize> VideoModeSize(int32_t mode);
// The mode of a size; -1 when no mode has that size.
int32_t VideoModeOf(int32_t width, int32_t height);

constexpr int32_t kVideoFrameMagic = 9991;
constexpr size_t kVideoHeaderBytes = 37;
constexpr int32_t kVideoBitsPerPixel = 24;
constexpr uint8_t kVideoFlagH264 = 2;
constexpr uint8_t kVideoFlagKey = 0x80;
// Capacity of a coded or decoded picture's data (a 640 x 480 picture and a little).
constexpr int32_t kVideoMaxDataBytes = 921701;
constexpr int32_t kVideoPieceBytes = 1000;
constexpr size_t kVideoMaxPackageBytes = kVideoHeaderBytes + kVideoPieceBytes;

struct TVideoFrameHeader {
    uint32_t number = 0;
    int32_t mode = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t bits = kVideoBitsPerPixel;
    uint32_t stamp = 0;
    uint8_t flags = 0;
    int32_t data_size = 0;
    int32_t piece = 0;

    bool IsKey() const { return flags >= kVideoFlagKey; }
    bool operator==(const TVideoFrameHeader&) const = default;
};

// Writes the 37 header bytes at the start of `out`; false when it is shorter.
bool WriteVideoHeader(std::span<uint8_t> out, const TVideoFrameHeader& h);
// Reads the header at the start of `bytes`: nothing when fewer than 37
// bytes or another magic. The fields are as sent; see IsVideoPicture.
std::optional<TVideoFrameHeader> ReadVideoHeader(std::span<const uint8_t> bytes);

// Whether a header from the network describes a picture this system makes:
// a mode 0..4 with that mode's width and height, and 24 bits per pixel.
bool IsVideoPicture(const TVideoFrameHeader& h);

struct TVideoPackageView {
    TVideoFrameHeader header;
    std::span<const uint8_t> piece; // points into the bytes that were read
};

// Takes a package apart. Refused: shorter than 37 bytes, another magic, a
// piece length above 1000 or one that is not exactly what follows the header.
std::optional<TVideoPackageView> ReadVideoPackage(std::span<const uint8_t> bytes);

// Package `index` of a coded frame (its header and D data bytes): the
// frame's header with the piece length set, then data bytes
// index*1000 .. index*1000+P-1. Returns the package's length, 0 when the
// frame has no package `index` or `out` is too short for it. `more` tells
// whether another package follows. A frame whose D is a multiple of 1000
// ends with a package of no data.
size_t WriteVideoPackage(std::span<uint8_t> out, std::span<const uint8_t> coded_frame, int32_t index, bool& more);

// Sets a written header's stamp (offset 24) or data size (offset 29) in place.
bool PatchVideoStamp(std::span<uint8_t> frame, uint32_t stamp);
bool PatchVideoDataSize(std::span<uint8_t> frame, int32_t data_size);

} // namespace kel
