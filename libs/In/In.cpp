// The encoder behind In: libyuv turns the client's bottom-up BGR picture
// into I420 (a negative height reads the rows from the bottom), OpenH264
// codes it, and the NAL units of the access unit are copied out back to back.
#include "In.h"

#include <wels/codec_api.h>

#include <cstring>
#include <libyuv/convert.h>
#include <mutex>
#include <vector>

#include "HandleTable.h"

// Gives the three entry points C linkage and keeps them visible from the shared library even when
// other symbols are hidden.
#define KEL_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// One live encoder: the OpenH264 instance, the picture size and rate fixed at creation, a picture
// counter for timestamps, a pending key-frame request and a reusable I420 buffer. lock makes
// EncodeH264Data calls on the same handle run one at a time.
struct Encoder {
    std::mutex lock;
    ISVCEncoder* codec = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    int32_t frame_rate = 0;
    int64_t pictures = 0;
    bool force_key = false;
    std::vector<uint8_t> i420;

    // Also runs when CreateH264Encoder gives up after the codec exists, so a failed Configure
    // still releases it; codec stays null when creation itself failed.
    ~Encoder()
    {
        if (!codec) return;
        codec->Uninitialize();
        WelsDestroySVCEncoder(codec);
    }
};

kel::h264::HandleTable<Encoder>& Encoders()
{
    static kel::h264::HandleTable<Encoder> table;
    return table;
}

bool Between(int32_t v, int32_t lo, int32_t hi) { return v >= lo && v <= hi; }

bool Configure(Encoder& e, int32_t usage, int32_t key_period, int32_t quality_step)
{
    SEncParamExt p;
    std::memset(&p, 0, sizeof p);
    if (e.codec->GetDefaultParams(&p) != 0) return false;
    // Bits per second from the header's formula, in 64 bits so the product cannot overflow before
    // the division: 352x288 at 10 pictures and step 4 gives 101376*10*4/12 = 337920, and
    // iMaxBitrate below becomes 506880.
    const int64_t target = int64_t{e.width} * e.height * e.frame_rate * quality_step / 12;
    p.iUsageType = usage == 0 ? CAMERA_VIDEO_REAL_TIME : SCREEN_CONTENT_REAL_TIME;
    p.iPicWidth = e.width;
    p.iPicHeight = e.height;
    p.iTargetBitrate = static_cast<int>(target);
    p.iMaxBitrate = static_cast<int>(target * 3 / 2);
    p.iRCMode = RC_BITRATE_MODE;
    p.fMaxFrameRate = static_cast<float>(e.frame_rate);
    p.iTemporalLayerNum = 1;
    p.iSpatialLayerNum = 1;
    SSpatialLayerConfig& layer = p.sSpatialLayers[0];
    layer.iVideoWidth = e.width;
    layer.iVideoHeight = e.height;
    layer.fFrameRate = static_cast<float>(e.frame_rate);
    layer.iSpatialBitrate = p.iTargetBitrate;
    layer.iMaxSpatialBitrate = p.iMaxBitrate;
    layer.uiProfileIdc = PRO_BASELINE;
    layer.sSliceArgument.uiSliceMode = SM_SINGLE_SLICE;
    p.iComplexityMode = LOW_COMPLEXITY;
    p.uiIntraPeriod = static_cast<unsigned>(key_period);
    p.iNumRefFrame = 1;
    // The same parameter set numbers in every key frame: a decoder that
    // starts at any of them finds what it needs right in front of it.
    p.eSpsPpsIdStrategy = CONSTANT_ID;
    p.bPrefixNalAddingCtrl = false;
    p.iEntropyCodingModeFlag = 0;
    p.bEnableFrameSkip = false;
    p.bEnableLongTermReference = false;
    p.iMultipleThreadIdc = 1;
    p.bEnableDenoise = false;
    p.bEnableBackgroundDetection = true;
    p.bEnableAdaptiveQuant = true;
    p.bEnableSceneChangeDetect = false;
    if (e.codec->InitializeExt(&p) != 0) return false;
    int video_format = videoFormatI420;
    e.codec->SetOption(ENCODER_OPTION_DATAFORMAT, &video_format);
    return true;
}

} // namespace

KEL_EXPORT int32_t CreateH264Encoder(int32_t usage, int32_t frame_rate, int32_t width, int32_t height,
                                     int32_t key_period, int32_t quality_step)
{
    if (!Between(usage, 0, 1) || !Between(frame_rate, 1, 60) || !Between(width, 16, 1920) ||
        !Between(height, 16, 1088) || width % 2 != 0 || height % 2 != 0 || !Between(key_period, 1, 1000) ||
        !Between(quality_step, 1, 12))
        return 0;
    auto e = std::make_shared<Encoder>();
    // Cleared on failure so that the destructor, which runs when e goes out of scope, skips
    // Uninitialize and WelsDestroySVCEncoder.
    if (WelsCreateSVCEncoder(&e->codec) != 0 || !e->codec) {
        e->codec = nullptr;
        return 0;
    }
    int quiet = WELS_LOG_QUIET;
    e->codec->SetOption(ENCODER_OPTION_TRACE_LEVEL, &quiet);
    e->width = width;
    e->height = height;
    e->frame_rate = frame_rate;
    if (!Configure(*e, usage, key_period, quality_step)) return 0;
    // Holds Y, then U, then V: 176x144 needs 25344 + 6336 + 6336 = 38016 bytes.
    e->i420.resize(static_cast<size_t>(width) * height * 3 / 2);
    return Encoders().Add(std::move(e));
}

KEL_EXPORT int32_t EncodeH264Data(int32_t handle, const uint8_t* picture, int32_t picture_size, uint8_t* out,
                                  int32_t* out_size, uint8_t* key_frame)
{
    if (!out_size) return IN_BAD_ARGUMENT;
    // The capacity is read before *out_size is zeroed, so every early return below leaves 0 as the
    // header promises.
    const int32_t capacity = *out_size;
    *out_size = 0;
    // The handle is checked before the other pointers, so an unknown handle answers IN_BAD_HANDLE
    // even when the arguments are also null. The shared_ptr keeps the encoder alive if another
    // thread deletes the handle meanwhile.
    auto e = Encoders().Find(handle);
    if (!e) return IN_BAD_HANDLE;
    if (!picture || !out || !key_frame || capacity < 0) return IN_BAD_ARGUMENT;
    *key_frame = 0;
    // Taken after Find, so the table's own lock is not held while a picture is coded.
    std::lock_guard g(e->lock);
    const int32_t w = e->width, h = e->height;
    if (picture_size != w * h * 3) return IN_BAD_ARGUMENT;

    uint8_t* y = e->i420.data();
    uint8_t* u = y + w * h;
    uint8_t* v = u + (w / 2) * (h / 2);
    // libyuv's "RGB24" is blue, green, red in memory; the negative height
    // reads the bottom-up rows so that the coded picture stands upright.
    if (libyuv::RGB24ToI420(picture, w * 3, y, w, u, w / 2, v, w / 2, w, -h) != 0) return IN_ENCODER_FAILED;

    SSourcePicture src;
    std::memset(&src, 0, sizeof src);
    src.iColorFormat = videoFormatI420;
    src.iPicWidth = w;
    src.iPicHeight = h;
    src.iStride[0] = w;
    src.iStride[1] = src.iStride[2] = w / 2;
    src.pData[0] = y;
    src.pData[1] = u;
    src.pData[2] = v;
    // Milliseconds from the picture count, not the clock: at 10 per second the fourth picture
    // (count 3) is stamped 300.
    src.uiTimeStamp = e->pictures * 1000 / e->frame_rate;
    ++e->pictures;
    // Set by an earlier call whose frame never reached the caller; the request is cleared once it
    // is passed on.
    if (e->force_key) {
        e->codec->ForceIntraFrame(true);
        e->force_key = false;
    }

    SFrameBSInfo info;
    std::memset(&info, 0, sizeof info);
    if (e->codec->EncodeFrame(&src, &info) != cmResultSuccess) return IN_ENCODER_FAILED;
    // No coded frame this time: success with *out_size 0 and *key_frame 0.
    if (info.eFrameType == videoFrameTypeSkip || info.eFrameType == videoFrameTypeInvalid) return IN_OK;

    // The size is summed over every NAL unit of every layer before anything is copied, so a
    // refused frame writes nothing to out.
    int64_t total = 0;
    for (int l = 0; l < info.iLayerNum; ++l)
        for (int n = 0; n < info.sLayerInfo[l].iNalCount; ++n) total += info.sLayerInfo[l].pNalLengthInByte[n];
    if (total > IN_MAX_FRAME_BYTES) {
        // Later frames would refer to this one, so the stream restarts
        // from a key frame.
        e->force_key = true;
        return IN_FRAME_TOO_LARGE;
    }
    // A frame within the limit that does not fit the caller's buffer is lost the same way, so it
    // too forces the next picture to be a key frame.
    if (total > capacity) {
        e->force_key = true;
        return IN_OUTPUT_TOO_SMALL;
    }
    uint8_t* at = out;
    // Each layer's NAL units lie one after another from pBsBuf, so one copy per layer appends them
    // back to back; the check above keeps the sum within capacity.
    for (int l = 0; l < info.iLayerNum; ++l) {
        const SLayerBSInfo& layer = info.sLayerInfo[l];
        int32_t bytes = 0;
        for (int n = 0; n < layer.iNalCount; ++n) bytes += layer.pNalLengthInByte[n];
        std::memcpy(at, layer.pBsBuf, static_cast<size_t>(bytes));
        at += bytes;
    }
    *out_size = static_cast<int32_t>(total);
    *key_frame = info.eFrameType == videoFrameTypeIDR ? 1 : 0;
    return IN_OK;
}

// The encoder is destroyed here or, if a call holds it, when that call ends.
KEL_EXPORT void DeleteH264Encoder(int32_t handle) { Encoders().Remove(handle); }
