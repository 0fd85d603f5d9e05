#pragma once
/* Out: the H.264 decoder library the client shows other users' pictures
 * with (OpenH264 for the decoding, libyuv for the colour conversion).
 *
 * It takes the coded frames that In produces: one access unit per call,
 * Annex B start codes. Decoding can start at any key frame (an IDR picture
 * with its parameter sets in front); what comes before the first one, and
 * any frame that refers to a picture the decoder never saw or could not
 * decode, is refused with an error instead of being shown as a guess.
 *
 * Pictures come out in the client's image layout: 3 bytes per pixel in
 * blue, green, red order, rows from the bottom of the picture up, no
 * padding, width*height*3 bytes.
 *
 * Handles are positive numbers. 0, a number never given out and one
 * already deleted are refused by every call (DecodeH264Data answers
 * OUT_BAD_HANDLE); no call crashes on them. Calls on one handle run one at
 * a time. */
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Results of DecodeH264Data. */
#define OUT_OK 0
#define OUT_BAD_HANDLE (-1)
#define OUT_BAD_ARGUMENT (-2)    /* null pointer, empty input, unknown layout */
#define OUT_OUTPUT_TOO_SMALL (-3)
#define OUT_UNDECODABLE (-4)     /* damaged data, or a frame whose references are missing */
#define OUT_WRONG_SIZE (-5)      /* the stream's pictures are not the size given at creation */

/* The one output layout: 24-bit blue, green, red, rows bottom-up. */
#define OUT_LAYOUT_BGR24_BOTTOM_UP 1

/* Creates a decoder for pictures of width x height (even, 16..1920 by
 * 16..1088); 0 when the size is out of range or OpenH264 refuses. */
int32_t CreateH264Decoder(int32_t width, int32_t height);

/* Decodes one coded frame of `size` bytes. On entry *out_size is the
 * capacity of `out`; on OUT_OK it is the picture's byte count
 * (width*height*3), or 0 when the data held no picture (parameter sets
 * alone). `layout` must be OUT_LAYOUT_BGR24_BOTTOM_UP (the client passes 1).
 * On an error *out_size is 0 and the decoder waits for the next key frame. */
int32_t DecodeH264Data(int32_t handle, const uint8_t* data, int32_t size, uint8_t* out, int32_t* out_size,
                       int32_t layout);

/* Frees the decoder; an unknown handle is ignored. */
void DeleteH264Decoder(int32_t handle);

#ifdef __cplusplus
}
#endif
