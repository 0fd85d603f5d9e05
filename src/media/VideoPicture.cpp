#include "media/VideoPicture.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <libyuv/convert_argb.h>
#include <libyuv/scale_argb.h>

#include "protocol/VideoLayout.h"

namespace kel {

namespace {

// Opaque black in the 4-byte layout.
constexpr uint32_t kBlack = 0xff000000u;

// libyuv's bilinear filter does not keep an alpha of 255 exactly (it comes
// out as 253 here and there), and Qt's RGB32 wants 255 in every pixel.
void MakeOpaque(uint8_t* argb, size_t pixels)
{
    auto* p = reinterpret_cast<uint32_t*>(argb);
    for (size_t i = 0; i < pixels; ++i) p[i] |= kBlack;
}

} // namespace

bool PictureFromFrame(std::span<const uint8_t> decoded_frame, TVideoPicture& out)
{
    auto h = ReadVideoHeader(decoded_frame);
    if (!h || !IsVideoPicture(*h)) return false;
    const int32_t bytes = h->width * h->height * 3;
    if (h->data_size != bytes || decoded_frame.size() - kVideoHeaderBytes != static_cast<size_t>(bytes)) return false;
    out.mode = h->mode;
    out.width = h->width;
    out.height = h->height;
    const auto data = decoded_frame.subspan(kVideoHeaderBytes);
    out.bgr.assign(data.begin(), data.end());
    return true;
}

void TVideoFitter::ViewSize(int32_t w, int32_t h, int32_t box_w, int32_t box_h, int32_t& view_w, int32_t& view_h)
{
    auto factor = [](int32_t box, int32_t side) { return std::round(1000.0 * box / side) / 1000.0; };
    view_w = static_cast<int32_t>(std::lround(w * factor(box_w, w))) / 4 * 4;
    view_h = static_cast<int32_t>(std::lround(h * factor(box_h, h))) / 4 * 4;
}

bool TVideoFitter::Fit(const TVideoPicture& picture, int32_t box_w, int32_t box_h, TVideoView& out)
{
    const int32_t w = picture.width, h = picture.height;
    if (w <= 0 || h <= 0 || box_w <= 0 || box_h <= 0 || picture.bgr.size() != static_cast<size_t>(w) * h * 3)
        return false;
    out.width = box_w;
    out.height = box_h;
    out.pixels.resize(static_cast<size_t>(box_w) * box_h * 4);
    int32_t vw = w, vh = h;
    if (w != box_w || h != box_h) ViewSize(w, h, box_w, box_h, vw, vh);
    // libyuv's "RGB24" is blue, green, red in memory and its "ARGB" blue,
    // green, red, alpha; the negative height reads the rows from the bottom.
    if (vw == w && vh == h && w == box_w && h == box_h) {
        libyuv::RGB24ToARGB(picture.bgr.data(), w * 3, out.pixels.data(), w * 4, w, -h);
        return true;
    }
    auto* black = reinterpret_cast<uint32_t*>(out.pixels.data());
    if (vw <= 0 || vh <= 0) {
        std::fill(black, black + static_cast<size_t>(box_w) * box_h, kBlack);
        return true;
    }
    const uint8_t* view = nullptr;
    upright_.resize(static_cast<size_t>(w) * h * 4);
    libyuv::RGB24ToARGB(picture.bgr.data(), w * 3, upright_.data(), w * 4, w, -h);
    if (vw == box_w && vh == box_h) {
        // The zoom steps keep the picture's shape: the view is the area.
        libyuv::ARGBScale(upright_.data(), w * 4, w, h, out.pixels.data(), box_w * 4, vw, vh, libyuv::kFilterBilinear);
        MakeOpaque(out.pixels.data(), static_cast<size_t>(vw) * vh);
        return true;
    }
    if (vw == w && vh == h) {
        view = upright_.data();
    } else {
        view_.resize(static_cast<size_t>(vw) * vh * 4);
        libyuv::ARGBScale(upright_.data(), w * 4, w, h, view_.data(), vw * 4, vw, vh, libyuv::kFilterBilinear);
        MakeOpaque(view_.data(), static_cast<size_t>(vw) * vh);
        view = view_.data();
    }
    std::fill(black, black + static_cast<size_t>(box_w) * box_h, kBlack);
    // The middle of the view over the middle of the area.
    const int32_t cols = std::min(vw, box_w), rows = std::min(vh, box_h);
    const int32_t from_x = (vw - cols) / 2, from_y = (vh - rows) / 2;
    const int32_t to_x = (box_w - cols) / 2, to_y = (box_h - rows) / 2;
    for (int32_t r = 0; r < rows; ++r)
        std::memcpy(out.pixels.data() + (static_cast<size_t>(to_y + r) * box_w + to_x) * 4,
                    view + (static_cast<size_t>(from_y + r) * vw + from_x) * 4, static_cast<size_t>(cols) * 4);
    return true;
}

} // namespace kel
