#include "media/VideoPicture.h"

#include <cmath>
#include <cstring>
#include <libyuv/planar_functions.h>
#include <libyuv/scale_rgb.h>

#include "protocol/VideoLayout.h"

namespace kel {

bool PictureFromFrame(std::span<const uint8_t> decoded_frame, TVideoPicture& out)
{
    auto h = ReadVideoHeader(decoded_frame);
    if (!h || !IsVideoPicture(*h)) return false;
    const int32_t bytes = h->width * h->height * 3;
    if (h->data_size != bytes || decoded_frame.size() - kVideoHeaderBytes != static_cast<size_t>(bytes)) return false;
    out.mode = h->mode;
    out.width = h->width;
    out.height = h->height;
    out.rgb.resize(static_cast<size_t>(bytes));
    // Swapping blue and red is libyuv's RAW <-> RGB24; the negative height
    // turns the bottom-up rows upright in the same pass.
    libyuv::RAWToRGB24(decoded_frame.data() + kVideoHeaderBytes, h->width * 3, out.rgb.data(), h->width * 3,
                       h->width, -h->height);
    return true;
}

void TVideoFitter::ViewSize(int32_t w, int32_t h, int32_t box_w, int32_t box_h, int32_t& view_w, int32_t& view_h)
{
    auto factor = [](int32_t box, int32_t side) { return std::round(1000.0 * box / side) / 1000.0; };
    view_w = static_cast<int32_t>(std::lround(w * factor(box_w, w))) / 4 * 4;
    view_h = static_cast<int32_t>(std::lround(h * factor(box_h, h))) / 4 * 4;
}

bool TVideoFitter::Fit(const TVideoPicture& picture, int32_t box_w, int32_t box_h, TVideoPicture& out)
{
    const int32_t w = picture.width, h = picture.height;
    if (w <= 0 || h <= 0 || box_w <= 0 || box_h <= 0 || picture.rgb.size() != static_cast<size_t>(w) * h * 3)
        return false;
    out.mode = picture.mode;
    out.width = box_w;
    out.height = box_h;
    out.rgb.assign(static_cast<size_t>(box_w) * box_h * 3, 0);
    int32_t vw = w, vh = h;
    const uint8_t* view = picture.rgb.data();
    if (w != box_w || h != box_h) {
        ViewSize(w, h, box_w, box_h, vw, vh);
        if (vw <= 0 || vh <= 0) return true;
        view_.resize(static_cast<size_t>(vw) * vh * 3);
        libyuv::RGBScale(picture.rgb.data(), w * 3, w, h, view_.data(), vw * 3, vw, vh, libyuv::kFilterBilinear);
        view = view_.data();
    }
    // The middle of the view over the middle of the area.
    const int32_t cols = std::min(vw, box_w), rows = std::min(vh, box_h);
    const int32_t from_x = (vw - cols) / 2, from_y = (vh - rows) / 2;
    const int32_t to_x = (box_w - cols) / 2, to_y = (box_h - rows) / 2;
    for (int32_t r = 0; r < rows; ++r)
        std::memcpy(out.rgb.data() + (static_cast<size_t>(to_y + r) * box_w + to_x) * 3,
                    view + (static_cast<size_t>(from_y + r) * vw + from_x) * 3, static_cast<size_t>(cols) * 3);
    return true;
}

} // namespace kel
