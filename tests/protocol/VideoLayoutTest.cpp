// The video frame header and package against bytes written out by hand,
// the split of coded frames into packages, and headers and packages that
// must be refused.
#include <gtest/gtest.h>

#include <array>

#include "protocol/VideoLayout.h"

namespace kel {
namespace {

// Thirty-seven bytes, all fields little-endian: the stamp sits at offsets 24 to 27, the flag byte
// at 28, the data size at 29 to 32 and the piece at 33 to 36.
const std::vector<uint8_t> kHandHeader = {
    0x07, 0x27, 0x00, 0x00,  // magic 9991
    0x2A, 0x00, 0x00, 0x00,  // frame number 42
    0x01, 0x00, 0x00, 0x00,  // mode 1 (vm176)
    0xB0, 0x00, 0x00, 0x00,  // width 176
    0x90, 0x00, 0x00, 0x00,  // height 144
    0x18, 0x00, 0x00, 0x00,  // 24 bits per pixel
    0x78, 0x56, 0x34, 0x12,  // stamp 12345678h
    0x82,                    // H.264, key frame
    0xC4, 0x09, 0x00, 0x00,  // data size 2500
    0xE8, 0x03, 0x00, 0x00}; // piece 1000

TVideoFrameHeader HandHeader()
{
    TVideoFrameHeader h;
    h.number = 42;
    h.mode = vm176;
    h.width = 176;
    h.height = 144;
    h.stamp = 0x12345678;
    // These two flags OR-ed together must give the single byte 0x82 at offset 28, or the byte
    // comparison below fails.
    h.flags = kVideoFlagH264 | kVideoFlagKey;
    h.data_size = 2500;
    h.piece = 1000;
    return h;
}

TEST(VideoLayout, HeaderMatchesHandWrittenBytes)
{
    // Filling with 0xEE makes any byte the writer skips show up as a mismatch against the
    // hand-written bytes.
    std::vector<uint8_t> out(kVideoHeaderBytes, 0xEE);
    ASSERT_TRUE(WriteVideoHeader(out, HandHeader()));
    EXPECT_EQ(out, kHandHeader);
    auto h = ReadVideoHeader(kHandHeader);
    ASSERT_TRUE(h);
    EXPECT_EQ(*h, HandHeader());
    EXPECT_TRUE(h->IsKey());
    EXPECT_TRUE(IsVideoPicture(*h));

    // Thirty-six bytes is one short of the header, so both writing and reading must refuse it.
    std::vector<uint8_t> tooShort(36);
    EXPECT_FALSE(WriteVideoHeader(tooShort, HandHeader()));
    EXPECT_FALSE(ReadVideoHeader(std::span(kHandHeader).first(36)));
    auto otherMagic = kHandHeader;
    // Only the lowest magic byte changes, turning 9991 into 9990.
    otherMagic[0] = 0x06;
    EXPECT_FALSE(ReadVideoHeader(otherMagic));
}

TEST(VideoLayout, ModesAndWhatCountsAsAPicture)
{
    // Indexed by mode number, so sizes[m] is the size expected from VideoModeSize(m).
    const TVideoSize sizes[] = {{160, 120}, {176, 144}, {320, 240}, {352, 288}, {640, 480}};
    for (int32_t m = 0; m < kVideoModeCount; ++m) {
        ASSERT_TRUE(VideoModeSize(m));
        EXPECT_EQ(*VideoModeSize(m), sizes[m]);
        EXPECT_EQ(VideoModeOf(sizes[m].width, sizes[m].height), m);
        // With 24 bits per pixel a row takes width*3 bytes; for example 176*3 = 528 is a multiple
        // of 4, so rows need no padding.
        EXPECT_EQ(sizes[m].width * 3 % 4, 0) << "rows without padding";
    }
    EXPECT_FALSE(VideoModeSize(-1));
    EXPECT_FALSE(VideoModeSize(5));
    EXPECT_EQ(VideoModeOf(177, 144), -1);

    // A header counts as a picture only when its mode is in the table, its width and height are
    // that mode's size, and it has 24 bits per pixel.
    struct Case {
        const char* name;
        int32_t mode, width, height, bits;
        bool ok;
    } cases[] = {
        {"every field of vm352", vm352, 352, 288, 24, true},
        {"mode beyond the table", 5, 352, 288, 24, false},
        {"negative mode", -1, 160, 120, 24, false},
        {"size of another mode", vm176, 352, 288, 24, false},
        {"no mode has this size", vm640, 4000, 4000, 24, false},
        {"32 bits per pixel", vm640, 640, 480, 32, false},
        {"zero size", vm160, 0, 0, 24, false},
    };
    for (const auto& c : cases) {
        TVideoFrameHeader h;
        h.mode = c.mode;
        h.width = c.width;
        h.height = c.height;
        h.bits = c.bits;
        EXPECT_EQ(IsVideoPicture(h), c.ok) << c.name;
    }
}

// A coded frame of `data` bytes whose byte i is i modulo 251.
std::vector<uint8_t> CodedFrame(int32_t data)
{
    // Piece and stamp are zeroed so that the values read back from each package must come from the
    // package writer.
    TVideoFrameHeader h = HandHeader();
    h.data_size = data;
    h.piece = 0;
    h.stamp = 0;
    std::vector<uint8_t> f(kVideoHeaderBytes + data);
    WriteVideoHeader(f, h);
    // Because 251 does not divide 1000, a piece that is shifted or out of order changes the joined
    // bytes.
    for (int32_t i = 0; i < data; ++i) f[kVideoHeaderBytes + i] = static_cast<uint8_t>(i % 251);
    return f;
}

TEST(VideoLayout, SplitIntoPackagesOfAtMostAThousandBytes)
{
    struct Case {
        int32_t data;
        std::vector<int32_t> pieces;
    } cases[] = {
        {2500, {1000, 1000, 500}},
        {2000, {1000, 1000, 0}}, // a multiple of 1000 ends with an empty package
        {999, {999}},
        {1, {1}},
        {0, {0}},
    };
    for (const auto& c : cases) {
        const auto frame = CodedFrame(c.data);
        std::vector<uint8_t> joined;
        std::vector<int32_t> pieces;
        // At 2000 bytes this is larger than the biggest package, which is 37 header bytes plus
        // 1000 bytes of data.
        std::array<uint8_t, 2000> buf{};
        bool more = true;
        // The writer clears `more` on the last package; every package is read back before the next
        // index is asked for.
        for (int32_t i = 0; more; ++i) {
            const size_t len = WriteVideoPackage(buf, frame, i, more);
            ASSERT_GT(len, 0u) << c.data << " package " << i;
            auto p = ReadVideoPackage(std::span(buf).first(len));
            ASSERT_TRUE(p) << c.data << " package " << i;
            EXPECT_EQ(p->header.data_size, c.data);
            EXPECT_EQ(p->header.number, 42u);
            EXPECT_TRUE(p->header.IsKey());
            pieces.push_back(p->header.piece);
            joined.insert(joined.end(), p->piece.begin(), p->piece.end());
        }
        EXPECT_EQ(pieces, c.pieces) << c.data;
        EXPECT_EQ(joined, std::vector<uint8_t>(frame.begin() + kVideoHeaderBytes, frame.end())) << c.data;
        // An index one past the last package yields 0, meaning nothing was written.
        EXPECT_EQ(WriteVideoPackage(buf, frame, static_cast<int32_t>(pieces.size()), more), 0u) << c.data;
    }
    // 1036 bytes is one short of a full 1037-byte package, so the first package of a 2500-byte
    // frame cannot fit.
    std::array<uint8_t, 1036> small{};
    bool more = false;
    EXPECT_EQ(WriteVideoPackage(small, CodedFrame(2500), 0, more), 0u) << "no room for a full package";
    EXPECT_EQ(WriteVideoPackage(small, CodedFrame(2500), -1, more), 0u);
    // A 36-byte frame has no complete header, so no package can be made from it.
    EXPECT_EQ(WriteVideoPackage(small, std::vector<uint8_t>(36), 0, more), 0u);
}

TEST(VideoLayout, PackageMatchesHandWrittenBytesAndTakesItsStamp)
{
    std::vector<uint8_t> hand = kHandHeader;
    // Offsets 35 and 36 are already zero from the piece 1000, so only the two low bytes are
    // changed.
    hand[33] = 0x03; // piece 3
    hand[34] = 0x00;
    // The three data bytes match the piece length of 3, so the package is complete.
    hand.insert(hand.end(), {0xAA, 0xBB, 0xCC});
    auto p = ReadVideoPackage(hand);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->header.piece, 3);
    EXPECT_EQ(std::vector<uint8_t>(p->piece.begin(), p->piece.end()), (std::vector<uint8_t>{0xAA, 0xBB, 0xCC}));

    ASSERT_TRUE(PatchVideoStamp(hand, 0xCAFEF00D));
    // The stamp is patched little-endian: 0xCAFEF00D lands as 0D F0 FE CA.
    EXPECT_EQ(std::vector<uint8_t>(hand.begin() + 24, hand.begin() + 28), (std::vector<uint8_t>{0x0D, 0xF0, 0xFE, 0xCA}));
    ASSERT_TRUE(PatchVideoDataSize(hand, 0x01020304));
    EXPECT_EQ(std::vector<uint8_t>(hand.begin() + 29, hand.begin() + 33), (std::vector<uint8_t>{4, 3, 2, 1}));
    std::vector<uint8_t> tiny(36);
    EXPECT_FALSE(PatchVideoStamp(tiny, 1));
    EXPECT_FALSE(PatchVideoDataSize(tiny, 1));
}

TEST(VideoLayout, RefusesForgedPackages)
{
    std::vector<uint8_t> good = kHandHeader;
    // The header's piece is 1000, so exactly 1000 data bytes make a valid package.
    good.resize(kVideoHeaderBytes + 1000);
    // Takes a copy, writes v little-endian at offset `at` and returns the copy.
    auto put = [](std::vector<uint8_t> b, size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
        return b;
    };
    // The length matches the piece of 1001, so only the 1000-byte limit is left to refuse it.
    std::vector<uint8_t> bigPiece = put(kHandHeader, 33, 1001);
    bigPiece.resize(kVideoHeaderBytes + 1001);
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"one byte short", std::vector<uint8_t>(good.begin(), good.end() - 1)},
        {"one byte long", [&] { auto b = good; b.push_back(0); return b; }()},
        {"header cut", std::vector<uint8_t>(good.begin(), good.begin() + 36)},
        {"negative piece", [&] { auto b = put(good, 33, 0xFFFFFFFFu); return b; }()},
        {"piece above 1000", bigPiece},
        {"piece announces more than came", put(kHandHeader, 33, 5)},
        {"other magic", put(good, 0, 9990)},
        {"nothing", {}},
    };
    for (const auto& c : cases) EXPECT_FALSE(ReadVideoPackage(c.bytes)) << c.name;
    EXPECT_TRUE(ReadVideoPackage(good));
    // A piece of 0 with no data bytes, as ends a frame whose size is a multiple of 1000.
    EXPECT_TRUE(ReadVideoPackage(put(kHandHeader, 33, 0))) << "an empty package is valid";
}

} // namespace
} // namespace kel
