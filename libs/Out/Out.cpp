// The decoder behind Out: OpenH264 decodes each access unit at once (no
// frame delay), libyuv writes the I420 picture out as bottom-up BGR (a
// negative height writes the rows from the bottom).
//
// OpenH264's own concealment is off: a frame whose reference is missing is
// an error, not a smeared guess. After any error, and at the start, frames
// are refused until one that carries an IDR picture, which is recognised
// by its NAL unit type before OpenH264 sees the data.
#include "Out.h"

#include <wels/codec_api.h>

#include <cstring>
#include <libyuv/convert_argb.h>
#include <mutex>

#include "HandleTable.h"

#define KEL_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

struct Decoder {
    std::mutex lock;
    ISVCDecoder* codec = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    bool need_key = true;

    ~Decoder()
    {
        if (!codec) return;
        codec->Uninitialize();
        WelsDestroyDecoder(codec);
    }
};

kel::h264::HandleTable<Decoder>& Decoders()
{
    static kel::h264::HandleTable<Decoder> table;
    return table;
}

// Whether the Annex B data holds an IDR slice (NAL unit type 5).
bool HasIdrSlice(const uint8_t* p, int32_t size)
{
    for (int32_t i = 0; i + 3 < size; ++i) {
        if (p[i] == 0 && p[i + 1] == 0 && p[i + 2] == 1) {
            if ((p[i + 3] & 0x1F) == 5) return true;
            i += 2;
        }
    }
    return false;
}

} // namespace

KEL_EXPORT int32_t CreateH264Decoder(int32_t width, int32_t height)
{
    if (width < 16 || width > 1920 || height < 16 || height > 1088 || width % 2 != 0 || height % 2 != 0) return 0;
    auto d = std::make_shared<Decoder>();
    if (WelsCreateDecoder(&d->codec) != 0 || !d->codec) {
        d->codec = nullptr;
        return 0;
    }
    int quiet = WELS_LOG_QUIET;
    d->codec->SetOption(DECODER_OPTION_TRACE_LEVEL, &quiet);
    SDecodingParam p;
    std::memset(&p, 0, sizeof p);
    p.sVideoProperty.size = sizeof p.sVideoProperty;
    p.sVideoProperty.eVideoBsType = VIDEO_BITSTREAM_AVC;
    p.eEcActiveIdc = ERROR_CON_DISABLE;
    if (d->codec->Initialize(&p) != 0) return 0;
    d->width = width;
    d->height = height;
    return Decoders().Add(std::move(d));
}

KEL_EXPORT int32_t DecodeH264Data(int32_t handle, const uint8_t* data, int32_t size, uint8_t* out,
                                  int32_t* out_size, int32_t layout)
{
    if (!out_size) return OUT_BAD_ARGUMENT;
    const int32_t capacity = *out_size;
    *out_size = 0;
    auto d = Decoders().Find(handle);
    if (!d) return OUT_BAD_HANDLE;
    if (!data || size <= 0 || !out || layout != OUT_LAYOUT_BGR24_BOTTOM_UP) return OUT_BAD_ARGUMENT;
    std::lock_guard g(d->lock);
    const int32_t w = d->width, h = d->height;
    if (capacity < w * h * 3) return OUT_OUTPUT_TOO_SMALL;
    if (d->need_key && !HasIdrSlice(data, size)) return OUT_UNDECODABLE;

    unsigned char* planes[3] = {nullptr, nullptr, nullptr};
    SBufferInfo info;
    std::memset(&info, 0, sizeof info);
    const DECODING_STATE state = d->codec->DecodeFrameNoDelay(data, size, planes, &info);
    if (state != dsErrorFree) {
        d->need_key = true;
        return OUT_UNDECODABLE;
    }
    if (info.iBufferStatus != 1 || !planes[0] || !planes[1] || !planes[2]) return OUT_OK;
    const SSysMEMBuffer& pic = info.UsrData.sSystemBuffer;
    if (pic.iWidth != w || pic.iHeight != h) {
        d->need_key = true;
        return OUT_WRONG_SIZE;
    }
    d->need_key = false;
    // libyuv's "RGB24" is blue, green, red in memory.
    if (libyuv::I420ToRGB24(planes[0], pic.iStride[0], planes[1], pic.iStride[1], planes[2], pic.iStride[1], out,
                            w * 3, w, -h) != 0)
        return OUT_UNDECODABLE;
    *out_size = w * h * 3;
    return OUT_OK;
}

KEL_EXPORT void DeleteH264Decoder(int32_t handle) { Decoders().Remove(handle); }
