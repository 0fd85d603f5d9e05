#pragma once
// Pictures for the video tests, in the stream's image layout (blue, green,
// red; rows bottom-up): a scene that tells top from bottom, left from right
// and red from blue, with a block that moves and a little texture so that
// the encoder has real work; and the measures the tests compare with.
#include <cmath>
#include <cstdint>
#include <vector>

namespace kel::test {

struct Rgb {
    int r, g, b;
};

// Pixel (x, y), y counted from the top, of the scene at frame `seq`.
inline Rgb ScenePixel(int32_t w, int32_t h, int32_t x, int32_t y, uint32_t seq)
{
    const int32_t bx = static_cast<int32_t>((seq * 3) % static_cast<uint32_t>(w / 2)) + w / 4;
    if (x >= bx && x < bx + w / 8 && y >= h * 3 / 8 && y < h * 5 / 8) return {235, 235, 235};
    if (x < w / 3 && y < h / 3) return {220, 30, 30};          // red, top left
    if (x >= w * 2 / 3 && y >= h * 2 / 3) return {30, 30, 220}; // blue, bottom right
    const int texture = static_cast<int>((static_cast<uint32_t>(x * 7 + y * 13) * 2654435761u) >> 29) - 4;
    return {40 + 150 * x / w + texture, 40 + 150 * y / h + texture, 90 + texture};
}

inline std::vector<uint8_t> ScenePicture(int32_t w, int32_t h, uint32_t seq)
{
    std::vector<uint8_t> bgr(static_cast<size_t>(w) * h * 3);
    for (int32_t y = 0; y < h; ++y) {
        uint8_t* row = bgr.data() + static_cast<size_t>(h - 1 - y) * w * 3;
        for (int32_t x = 0; x < w; ++x) {
            const Rgb c = ScenePixel(w, h, x, y, seq);
            row[x * 3] = static_cast<uint8_t>(c.b);
            row[x * 3 + 1] = static_cast<uint8_t>(c.g);
            row[x * 3 + 2] = static_cast<uint8_t>(c.r);
        }
    }
    return bgr;
}

// Pixel (x, y), y from the top, of a bottom-up BGR picture.
inline Rgb PixelAt(const uint8_t* bgr, int32_t w, int32_t h, int32_t x, int32_t y)
{
    const uint8_t* p = bgr + (static_cast<size_t>(h - 1 - y) * w + x) * 3;
    return {p[2], p[1], p[0]};
}

// Mean of a w/6 x h/6 patch around (x, y) (y from the top), to judge a
// region's colour without being fooled by coding noise.
inline Rgb PatchMean(const uint8_t* bgr, int32_t w, int32_t h, int32_t cx, int32_t cy)
{
    long r = 0, g = 0, b = 0, n = 0;
    for (int32_t y = cy - h / 12; y < cy + h / 12; ++y)
        for (int32_t x = cx - w / 12; x < cx + w / 12; ++x, ++n) {
            Rgb c = PixelAt(bgr, w, h, x, y);
            r += c.r, g += c.g, b += c.b;
        }
    return {static_cast<int>(r / n), static_cast<int>(g / n), static_cast<int>(b / n)};
}

// Peak signal-to-noise ratio in dB over all bytes; 99 for identical data.
inline double Psnr(const uint8_t* a, const uint8_t* b, size_t n)
{
    double sum = 0;
    for (size_t i = 0; i < n; ++i) {
        const double d = double(a[i]) - double(b[i]);
        sum += d * d;
    }
    if (sum == 0) return 99.0;
    return 10.0 * std::log10(255.0 * 255.0 / (sum / double(n)));
}

} // namespace kel::test
