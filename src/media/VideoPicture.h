#pragma once
// What the video path hands to whatever draws it: a decoded picture as the
// stream carries it, and the fit of a picture into the drawing area that a
// mic window shows, in the layout that Qt draws without converting. Nothing
// here knows about widgets.
#include <cstdint>
#include <span>
#include <vector>

namespace kel {

// width x height pixels of 3 bytes each in blue, green, red order, rows
// from the bottom, no padding: the stream's picture layout, just as Out
// decodes it, so that no conversion pass stands between the decoder and
// the fit that draws it.
struct TVideoPicture {
    int32_t mode = -1;
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> bgr;
};

// A picture ready to draw: width x height pixels of 4 bytes each in blue,
// green, red, 255 order, rows from the top. On this little-endian machine
// each pixel is the 32-bit value 0xffRRGGBB, which is Qt's RGB32 image
// format, the format its pixmaps keep.
struct TVideoView {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> pixels;
};

// Fills `out` from a decoded frame (the 37-byte header, then a picture of
// the header's size in the stream's layout). False, leaving `out` as it
// was, when the frame is not a picture of one of the modes or its data does
// not have the picture's size.
bool PictureFromFrame(std::span<const uint8_t> decoded_frame, TVideoPicture& out);

// Fits a picture into a drawing area of box_w x box_h, as the mic windows
// show it: the picture is scaled bilinearly by the area's size over its
// own (each factor rounded to three decimals) to a view whose sides are
// cut down to multiples of 4, and the area shows the middle of that view.
// Where the view is smaller than the area the rest is black. The picture
// is turned upright and widened to 4 bytes in the same pass that reads it.
// The fitter keeps its working memory from call to call. False for an
// empty picture or area.
class TVideoFitter {
public:
    bool Fit(const TVideoPicture& picture, int32_t box_w, int32_t box_h, TVideoView& out);

    // The view size for a picture of w x h in an area of box_w x box_h.
    static void ViewSize(int32_t w, int32_t h, int32_t box_w, int32_t box_h, int32_t& view_w, int32_t& view_h);

private:
    std::vector<uint8_t> upright_; // the picture upright in 4 bytes a pixel, before scaling
    std::vector<uint8_t> view_;    // the scaled view, when it is not the area's size
};

} // namespace kel
