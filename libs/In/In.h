#pragma once
/* In: the H.264 encoder library the client sends its camera pictures
 * through (OpenH264 for the coding, libyuv for the colour conversion).
 *
 * Pictures: width x height pixels of 3 bytes each in blue, green, red
 * order, rows from the bottom of the picture up, no padding (the image
 * layout of the client's video frames), so a picture is width*height*3
 * bytes.
 *
 * Coded frames: one H.264 access unit per picture (constrained baseline,
 * one slice, Annex B start codes). Every key frame is an IDR picture that
 * carries the sequence and picture parameter sets in front of it, with the
 * same parameter set numbers every time, so a viewer that joins in the
 * middle of a stream can start decoding at any key frame.
 *
 * Handles are positive numbers. 0, a number never given out and one
 * already deleted are refused by every call (EncodeH264Data answers
 * IN_BAD_HANDLE); no call crashes on them. One handle may be used from
 * several threads; calls on it run one at a time, and a delete waits for
 * nothing: the encoder goes once the call in progress has ended. */
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Results of EncodeH264Data. */
#define IN_OK 0
#define IN_BAD_HANDLE (-1)
#define IN_BAD_ARGUMENT (-2)    /* null pointer, or a picture of another size */
#define IN_OUTPUT_TOO_SMALL (-3)
#define IN_ENCODER_FAILED (-4)
#define IN_FRAME_TOO_LARGE (-5) /* the frame is dropped, the next one is a key frame */

/* The largest coded frame EncodeH264Data hands out. A receiver assembles a
 * frame with its 37-byte header in a buffer of 100000 bytes; a frame that
 * would not fit is dropped here instead and the stream goes on from a key
 * frame. */
#define IN_MAX_FRAME_BYTES 96000

/* Creates an encoder; 0 when an argument is out of range or OpenH264
 * refuses. How the arguments become the encoder's settings:
 *
 *   usage         0 = camera pictures (OpenH264 CAMERA_VIDEO_REAL_TIME),
 *                 1 = screen content (SCREEN_CONTENT_REAL_TIME).
 *   frame_rate    the pictures per second the encoder plans its bit budget
 *                 for (1..60). The client passes 10 and captures 8 per
 *                 second, so the stream stays a little under its rate.
 *   width,height  the picture size, even, 16..1920 by 16..1088.
 *   key_period    a key frame (IDR) every key_period pictures (1..1000),
 *                 starting with the first. The client passes 15: at 8
 *                 pictures per second a viewer who joins or loses a
 *                 package waits at most about two seconds for a picture.
 *   quality_step  1..12, the bit budget per pixel in twelfths of a bit:
 *                 target bit rate = width * height * frame_rate *
 *                 quality_step / 12 bits per second (the rate control may
 *                 go half as high again for a moment). The client passes
 *                 4, a third of a bit per pixel: 84 kbit/s at 176x144,
 *                 338 kbit/s at 352x288, 1 Mbit/s at 640x480, enough for
 *                 a talking head to come out clean at these sizes.
 *
 * The rest is fixed: one spatial and one temporal layer, CAVLC, the fast
 * complexity mode, one thread (each stream's work stays on the camera's
 * thread), no frame skipping (every picture gives a frame; the rate
 * control raises the quantiser instead), no scene-change key frames (key
 * frames come only at the period). */
int32_t CreateH264Encoder(int32_t usage, int32_t frame_rate, int32_t width, int32_t height, int32_t key_period,
                          int32_t quality_step);

/* Encodes one picture of exactly width*height*3 bytes. On entry *out_size
 * is the capacity of `out`; on IN_OK it is the coded byte count and
 * *key_frame is 1 for a key frame, 0 otherwise. On an error *out_size is 0. */
int32_t EncodeH264Data(int32_t handle, const uint8_t* picture, int32_t picture_size, uint8_t* out,
                       int32_t* out_size, uint8_t* key_frame);

/* Frees the encoder; an unknown handle is ignored. */
void DeleteH264Encoder(int32_t handle);

#ifdef __cplusplus
}
#endif
