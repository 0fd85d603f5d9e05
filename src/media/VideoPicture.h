#pragma once
// What the video path hands to whatever draws it: a decoded picture as
// plain RGB, and the fit of a picture into the drawing area that a mic
// window shows. Nothing here knows about widgets.
#include <cstdint>
#include <span>
#include <vector>

namespace kel {

// width x height pixels of 3 bytes each in red, green, blue order, rows
// from the top, no padding.
struct TVideoPicture {
    int32_t mode = -1;
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> rgb;
};

// Fills `out` from a decoded frame (the 37-byte header, then a picture of
// the header's size in the stream's layout: blue, green, red, rows
// bottom-up). False, leaving `out` as it was, when the frame is not a
// picture of one of the modes or its data does not have the picture's size.
bool PictureFromFrame(std::span<const uint8_t> decoded_frame, TVideoPicture& out);

// Fits a picture into a drawing area of box_w x box_h, as the mic windows
// show it: the picture is scaled bilinearly by the area's size over its
// own (each factor rounded to three decimals) to a view whose sides are
// cut down to multiples of 4, and the area shows the middle of that view.
// Where the view is smaller than the area the rest is black. `view` keeps
// its memory from call to call. False for an empty picture or area.
class TVideoFitter {
public:
    bool Fit(const TVideoPicture& picture, int32_t box_w, int32_t box_h, TVideoPicture& out);

    // The view size for a picture of w x h in an area of box_w x box_h.
    static void ViewSize(int32_t w, int32_t h, int32_t box_w, int32_t box_h, int32_t& view_w, int32_t& view_h);

private:
    std::vector<uint8_t> view_;
};

} // namespace kel
