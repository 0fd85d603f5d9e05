// video-bench: what the video path costs, measured in one run.
//
//   video-bench [--seconds N] [--repeat R] [--pipeline-only]
//
// Every figure is process CPU time over N seconds of stream (virtual time:
// the stream's seconds pass on a manual loop, so the figures do not depend
// on the machine's load or on waiting):
//   - sending one stream at 176x144 and at 352x288, 8 pictures a second:
//     camera picture to raw frame, encoding on In, splitting, stamping;
//   - receiving three streams at 176x144: jitter buffer with its 3 ms play
//     timer, reassembly, decoding on Out, the picture in Out's layout, and
//     the fit into a zoomed 264x216 area (upright, in the pixmap's format);
//   - the whole pipeline (send and receive of one 176x144 stream) against
//     OpenH264's own encoding and decoding of the same pictures, run side
//     by side in alternating rounds, and how much of the difference the
//     colour passes alone take.
// The camera pictures are the test pattern with a little sensor noise.
#include <wels/codec_api.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <libyuv/convert.h>
#include <libyuv/planar_functions.h>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "media/VideoCache.h"
#include "media/VideoSend.h"
#include "platform/ManualLoop.h"
#include "platform/PatternCamera.h"
#include "protocol/VideoLayout.h"

using namespace kel;

namespace {

constexpr int32_t kRate = 8;
constexpr uint32_t kFrameMs = 1000 / kRate;

double CpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

// Camera pictures (top-down RGB) made once, so that drawing them is not measured.
std::vector<std::vector<uint8_t>> CameraPictures(int32_t w, int32_t h, int count)
{
    std::mt19937 rng(42);
    std::vector<std::vector<uint8_t>> out;
    for (int i = 0; i < count; ++i) {
        std::vector<uint8_t> rgb;
        TPatternCamera::Draw(rgb, w, h, static_cast<uint32_t>(i));
        for (auto& b : rgb) b = static_cast<uint8_t>(std::clamp(int(b) + int(rng() % 17) - 8, 0, 255));
        out.push_back(std::move(rgb));
    }
    return out;
}

// A camera the bench hands its pictures to.
class BenchCamera : public ICamera {
public:
    std::vector<std::string> Devices() override { return {"bench"}; }
    bool Open(int, int32_t w, int32_t h, int32_t, TVideoFrameHandler f) override
    {
        width = w, height = h;
        handler = std::move(f);
        return true;
    }
    void Close() override { handler = nullptr; }
    bool IsOpen() const override { return handler != nullptr; }
    std::string LastError() const override { return {}; }
    void Push(const std::vector<uint8_t>& rgb, uint32_t seq)
    {
        TVideoFrame f;
        f.width = width, f.height = height, f.data = rgb.data(), f.size = rgb.size(), f.sequence = seq;
        if (handler) handler(f);
    }
    int32_t width = 0, height = 0;
    TVideoFrameHandler handler;
};

class KeepSink : public IVideoPackageSink {
public:
    void SendVideoPackage(std::span<const uint8_t> p) override
    {
        if (keep) packages.emplace_back(p.begin(), p.end());
        bytes += p.size();
    }
    bool keep = false;
    uint64_t bytes = 0;
    std::vector<std::vector<uint8_t>> packages;
};

struct SendResult {
    double cpu = 0;
    uint64_t bytes = 0;
    std::vector<std::vector<uint8_t>> packages;
    std::vector<size_t> frame_ends; // packages sent after each picture
};

// Sends `seconds` of stream at `mode` and measures it.
SendResult Send(int32_t mode, int seconds, const std::vector<std::vector<uint8_t>>& pictures, bool keep)
{
    ManualLoop loop;
    KeepSink sink;
    sink.keep = keep;
    BenchCamera* camera = nullptr;
    TkelVideoSend send(sink, [&](const std::string&) {
        auto c = std::make_unique<BenchCamera>();
        camera = c.get();
        return c;
    });
    send.SetVideoMode(mode);
    send.SetCaptureFrameRate(kRate);
    send.SetCompressFrameRate(100);
    send.Start(0, "0", 0, 0, 0);
    SendResult r;
    const int frames = seconds * kRate;
    const double t0 = CpuSeconds();
    for (int i = 0; i < frames; ++i) {
        camera->Push(pictures[static_cast<size_t>(i) % pictures.size()], static_cast<uint32_t>(i));
        if (keep) r.frame_ends.push_back(sink.packages.size());
        loop.AdvanceBy(kFrameMs);
    }
    r.cpu = CpuSeconds() - t0;
    send.Stop();
    r.bytes = sink.bytes;
    r.packages = std::move(sink.packages);
    return r;
}

// Receives `streams` copies of a sent stream, each picture fitted into
// box_w x box_h unless that is 0; returns CPU seconds.
double Receive(const SendResult& sent, int streams, int32_t box_w, int32_t box_h, uint64_t* shown)
{
    ManualLoop loop;
    std::vector<std::unique_ptr<TVideoCache>> caches;
    TVideoFitter fitter;
    TVideoView view;
    uint64_t pictures = 0;
    for (int s = 0; s < streams; ++s) {
        caches.push_back(std::make_unique<TVideoCache>(loop));
        caches.back()->OnFrame = [&](const TVideoPicture* p) {
            if (!p) return;
            ++pictures;
            if (box_w) fitter.Fit(*p, box_w, box_h, view);
        };
        caches.back()->Start();
    }
    const double t0 = CpuSeconds();
    size_t next = 0;
    for (size_t f = 0; f < sent.frame_ends.size(); ++f) {
        for (; next < sent.frame_ends[f]; ++next)
            for (auto& c : caches) c->AddPackage(sent.packages[next]);
        loop.AdvanceBy(kFrameMs);
    }
    loop.AdvanceBy(1100); // the last second leaves the buffers
    const double cpu = CpuSeconds() - t0;
    *shown = pictures;
    return cpu;
}

// OpenH264 alone: the same pictures, already in I420, encoded with the
// settings In uses and decoded again.
double OpenH264Alone(int32_t w, int32_t h, const std::vector<std::vector<uint8_t>>& pictures, int frames)
{
    std::vector<std::vector<uint8_t>> i420;
    for (auto& rgb : pictures) {
        std::vector<uint8_t> yuv(static_cast<size_t>(w) * h * 3 / 2);
        libyuv::RAWToI420(rgb.data(), w * 3, yuv.data(), w, yuv.data() + w * h, w / 2, yuv.data() + w * h * 5 / 4,
                          w / 2, w, h);
        i420.push_back(std::move(yuv));
    }
    ISVCEncoder* enc = nullptr;
    WelsCreateSVCEncoder(&enc);
    int quiet = WELS_LOG_QUIET;
    enc->SetOption(ENCODER_OPTION_TRACE_LEVEL, &quiet);
    SEncParamExt p;
    enc->GetDefaultParams(&p);
    p.iUsageType = CAMERA_VIDEO_REAL_TIME;
    p.iPicWidth = w;
    p.iPicHeight = h;
    p.iTargetBitrate = w * h * 10 * 4 / 12;
    p.iMaxBitrate = p.iTargetBitrate * 3 / 2;
    p.iRCMode = RC_BITRATE_MODE;
    p.fMaxFrameRate = 10;
    p.iTemporalLayerNum = 1;
    p.iSpatialLayerNum = 1;
    p.sSpatialLayers[0].iVideoWidth = w;
    p.sSpatialLayers[0].iVideoHeight = h;
    p.sSpatialLayers[0].fFrameRate = 10;
    p.sSpatialLayers[0].iSpatialBitrate = p.iTargetBitrate;
    p.sSpatialLayers[0].iMaxSpatialBitrate = p.iMaxBitrate;
    p.sSpatialLayers[0].uiProfileIdc = PRO_BASELINE;
    p.sSpatialLayers[0].sSliceArgument.uiSliceMode = SM_SINGLE_SLICE;
    p.iComplexityMode = LOW_COMPLEXITY;
    p.uiIntraPeriod = 15;
    p.iNumRefFrame = 1;
    p.eSpsPpsIdStrategy = CONSTANT_ID;
    p.bEnableFrameSkip = false;
    p.iMultipleThreadIdc = 1;
    p.bEnableDenoise = false;
    p.bEnableBackgroundDetection = true;
    p.bEnableAdaptiveQuant = true;
    p.bEnableSceneChangeDetect = false;
    enc->InitializeExt(&p);
    std::vector<uint8_t> au;
    const double t0 = CpuSeconds();
    // The decoder is made inside the measured time, as a viewer makes its
    // own at the first frame.
    ISVCDecoder* dec = nullptr;
    WelsCreateDecoder(&dec);
    dec->SetOption(DECODER_OPTION_TRACE_LEVEL, &quiet);
    SDecodingParam dp;
    std::memset(&dp, 0, sizeof dp);
    dp.sVideoProperty.eVideoBsType = VIDEO_BITSTREAM_AVC;
    dp.eEcActiveIdc = ERROR_CON_DISABLE;
    dec->Initialize(&dp);
    for (int i = 0; i < frames; ++i) {
        auto& yuv = i420[static_cast<size_t>(i) % i420.size()];
        SSourcePicture src;
        std::memset(&src, 0, sizeof src);
        src.iColorFormat = videoFormatI420;
        src.iPicWidth = w;
        src.iPicHeight = h;
        src.iStride[0] = w;
        src.iStride[1] = src.iStride[2] = w / 2;
        src.pData[0] = yuv.data();
        src.pData[1] = yuv.data() + w * h;
        src.pData[2] = yuv.data() + w * h * 5 / 4;
        src.uiTimeStamp = i * 100;
        SFrameBSInfo info;
        std::memset(&info, 0, sizeof info);
        enc->EncodeFrame(&src, &info);
        au.clear();
        for (int l = 0; l < info.iLayerNum; ++l) {
            int n = 0;
            for (int k = 0; k < info.sLayerInfo[l].iNalCount; ++k) n += info.sLayerInfo[l].pNalLengthInByte[k];
            au.insert(au.end(), info.sLayerInfo[l].pBsBuf, info.sLayerInfo[l].pBsBuf + n);
        }
        unsigned char* planes[3] = {};
        SBufferInfo out;
        std::memset(&out, 0, sizeof out);
        dec->DecodeFrameNoDelay(au.data(), static_cast<int>(au.size()), planes, &out);
    }
    const double cpu = CpuSeconds() - t0;
    enc->Uninitialize();
    WelsDestroySVCEncoder(enc);
    dec->Uninitialize();
    WelsDestroyDecoder(dec);
    return cpu;
}

// The colour passes the pipeline makes for each picture, alone: the
// camera's top-down RGB to the raw frame's bottom-up BGR (capture), that
// to I420 (In) and the decoded I420 to bottom-up BGR (Out). The last two
// come with In's and Out's 24-bit pictures. The picture leaves the
// pipeline in Out's layout; turning it upright for the screen is part of
// the fit that draws it. Returns CPU seconds of all three and, in
// `in_out`, of In's and Out's.
double ColourPasses(int32_t w, int32_t h, const std::vector<std::vector<uint8_t>>& pictures, int frames, double* in_out)
{
    std::vector<uint8_t> bgr(static_cast<size_t>(w) * h * 3), yuv(static_cast<size_t>(w) * h * 3 / 2);
    std::vector<uint8_t> back(bgr.size());
    uint8_t *y = yuv.data(), *u = y + w * h, *v = u + w * h / 4;
    double middle = 0;
    const double t0 = CpuSeconds();
    for (int i = 0; i < frames; ++i) {
        const auto& cam = pictures[static_cast<size_t>(i) % pictures.size()];
        libyuv::RAWToRGB24(cam.data(), w * 3, bgr.data(), w * 3, w, -h);
        const double m0 = CpuSeconds();
        libyuv::RGB24ToI420(bgr.data(), w * 3, y, w, u, w / 2, v, w / 2, w, -h);
        libyuv::I420ToRGB24(y, w, u, w / 2, v, w / 2, back.data(), w * 3, w, -h);
        middle += CpuSeconds() - m0;
    }
    *in_out = middle;
    return CpuSeconds() - t0;
}

int Usage()
{
    std::fprintf(stderr, "usage: video-bench [--seconds N] [--repeat R] [--pipeline-only]\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    long seconds = 30, repeat = 1;
    bool pipeline_only = false;
    for (int i = 1; i < argc; ++i) {
        char* end = nullptr;
        if (std::strcmp(argv[i], "--pipeline-only") == 0) {
            pipeline_only = true;
        } else if (std::strcmp(argv[i], "--seconds") == 0 && i + 1 < argc) {
            seconds = std::strtol(argv[++i], &end, 10);
            if (*end || seconds < 2 || seconds > 3600) return Usage();
        } else if (std::strcmp(argv[i], "--repeat") == 0 && i + 1 < argc) {
            repeat = std::strtol(argv[++i], &end, 10);
            if (*end || repeat < 1 || repeat > 100) return Usage();
        } else {
            return Usage();
        }
    }
    const int secs = static_cast<int>(seconds);
    const auto qcif = CameraPictures(176, 144, 64);
    const auto cif = CameraPictures(352, 288, 64);
    std::vector<double> overheads, in_out_shares;
    std::printf("video-bench: %d s of stream per figure at %d pictures a second, process CPU time\n", secs, kRate);
    for (long run = 0; run < repeat; ++run) {
        if (!pipeline_only) {
            const SendResult s176 = Send(vm176, secs, qcif, true);
            const SendResult s352 = Send(vm352, secs, cif, false);
            std::printf("send 176x144:                 %5.2f %% of one core  (%.2f ms a picture, %.0f kbit/s)\n",
                        100.0 * s176.cpu / secs, 1000.0 * s176.cpu / (secs * kRate), s176.bytes * 8.0 / secs / 1000);
            std::printf("send 352x288:                 %5.2f %% of one core  (%.2f ms a picture, %.0f kbit/s)\n",
                        100.0 * s352.cpu / secs, 1000.0 * s352.cpu / (secs * kRate), s352.bytes * 8.0 / secs / 1000);
            uint64_t shown = 0;
            const double recv3 = Receive(s176, 3, 264, 216, &shown);
            std::printf("receive 3 x 176x144 (to 264x216): %5.2f %% of one core  (%llu pictures)\n",
                        100.0 * recv3 / secs, static_cast<unsigned long long>(shown));
        }

        // Side by side, in alternating rounds (the order flips every
        // round, so that a drift of the machine's speed falls on both): the
        // pipeline (send and receive of one stream, no zoom) and OpenH264
        // alone.
        double pipeline = 0, alone = 0, colour = 0, in_out = 0;
        const int rounds = 8;
        const int round_frames = (secs / rounds + 1) * kRate;
        for (int r = 0; r < rounds; ++r) {
            auto run_pipeline = [&] {
                const SendResult s = Send(vm176, round_frames / kRate, qcif, true);
                uint64_t n = 0;
                pipeline += s.cpu + Receive(s, 1, 0, 0, &n);
            };
            if (r % 2 == 0) run_pipeline();
            alone += OpenH264Alone(176, 144, qcif, round_frames);
            if (r % 2 == 1) run_pipeline();
            double middle = 0;
            colour += ColourPasses(176, 144, qcif, round_frames, &middle);
            in_out += middle;
        }
        const double overhead = 100.0 * (pipeline - alone) / alone;
        std::printf("pipeline vs OpenH264 alone (176x144 encode+decode): %.3f s vs %.3f s, overhead %+.1f %%\n",
                    pipeline, alone, overhead);
        std::printf("  of which the two colour passes of In's and Out's 24-bit pictures alone: %.3f s (%+.1f %%); "
                    "the camera pass %.3f s (%+.1f %%); the rest %+.1f %%\n",
                    in_out, 100.0 * in_out / alone, colour - in_out, 100.0 * (colour - in_out) / alone,
                    100.0 * (pipeline - alone - colour) / alone);
        overheads.push_back(overhead);
        in_out_shares.push_back(100.0 * in_out / alone);
    }
    if (repeat > 1) {
        auto spread = [](std::vector<double> v) {
            std::sort(v.begin(), v.end());
            const size_t n = v.size();
            const double median = n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
            std::printf("median %+.1f %%, range %+.1f .. %+.1f %%", median, v.front(), v.back());
        };
        std::printf("over %ld runs: pipeline overhead ", repeat);
        spread(overheads);
        std::printf("; In's and Out's colour passes alone ");
        spread(in_out_shares);
        std::printf("\n");
    }
    return 0;
}
