#pragma once
// What the video tests drive by hand: a camera whose pictures the test
// pushes, a sink that keeps every package, a viewer that keeps every coded
// frame, and a coded stream made on the In library with the frames' headers
// and packages as the sender makes them.
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "In.h"
#include "VideoPictures.h"
#include "media/VideoViewer.h"
#include "platform/Camera.h"
#include "protocol/VideoLayout.h"

namespace kel::test {

class PushCamera : public ICamera {
public:
    int devices = 1;
    bool refuse = false;
    int opened_index = -1;
    int32_t width = 0, height = 0, fps = 0;
    int opens = 0;

    std::vector<std::string> Devices() override { return std::vector<std::string>(devices, "push"); }
    bool Open(int index, int32_t w, int32_t h, int32_t rate, TVideoFrameHandler on_frame) override
    {
        if (refuse) return false;
        opened_index = index;
        width = w, height = h, fps = rate;
        ++opens;
        handler_ = std::move(on_frame);
        return true;
    }
    void Close() override { handler_ = nullptr; }
    bool IsOpen() const override { return handler_ != nullptr; }
    std::string LastError() const override { return refuse ? "refused" : ""; }

    // Pushes the scene's frame `seq` (top-down RGB, as cameras deliver) at
    // the opened size, or at another size when given.
    void Push(uint32_t seq, int32_t w = 0, int32_t h = 0)
    {
        if (!handler_) return;
        w = w ? w : width;
        h = h ? h : height;
        std::vector<uint8_t> rgb(static_cast<size_t>(w) * h * 3);
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) {
                Rgb c = ScenePixel(w, h, x, y, seq);
                uint8_t* p = rgb.data() + (static_cast<size_t>(y) * w + x) * 3;
                p[0] = static_cast<uint8_t>(c.r), p[1] = static_cast<uint8_t>(c.g), p[2] = static_cast<uint8_t>(c.b);
            }
        TVideoFrame f;
        f.width = w;
        f.height = h;
        f.data = rgb.data();
        f.size = rgb.size();
        f.sequence = seq;
        handler_(f);
    }

private:
    TVideoFrameHandler handler_;
};

class KeepPackages : public IVideoPackageSink {
public:
    void SendVideoPackage(std::span<const uint8_t> p) override
    {
        std::lock_guard g(lock);
        packages.emplace_back(p.begin(), p.end());
    }
    size_t Count()
    {
        std::lock_guard g(lock);
        return packages.size();
    }
    std::mutex lock;
    std::vector<std::vector<uint8_t>> packages;
};

class KeepViewer : public IVideoViewer {
public:
    void ShowCodedFrame(std::span<const uint8_t> f) override
    {
        std::lock_guard g(lock);
        frames.emplace_back(f.begin(), f.end());
    }
    std::mutex lock;
    std::vector<std::vector<uint8_t>> frames;
};

// A coded frame with its header, as the sender's encoder makes it.
struct CodedFrame {
    std::vector<uint8_t> bytes; // header and coded data
    std::vector<uint8_t> picture; // the source, bottom-up BGR
    bool key = false;
};

// `count` coded frames of the scene at `mode`, numbered from `first_number`,
// a key frame every 15.
inline std::vector<CodedFrame> CodedStream(int32_t mode, int count, uint32_t first_number = 0)
{
    const TVideoSize s = *VideoModeSize(mode);
    const int32_t handle = CreateH264Encoder(0, 10, s.width, s.height, 15, 4);
    std::vector<CodedFrame> out;
    std::vector<uint8_t> coded(kVideoMaxDataBytes);
    for (int i = 0; i < count; ++i) {
        CodedFrame f;
        f.picture = ScenePicture(s.width, s.height, static_cast<uint32_t>(i));
        int32_t size = kVideoMaxDataBytes;
        uint8_t key = 0;
        if (EncodeH264Data(handle, f.picture.data(), s.Bytes(), coded.data(), &size, &key) != IN_OK) break;
        TVideoFrameHeader h;
        h.number = first_number + static_cast<uint32_t>(i);
        h.mode = mode;
        h.width = s.width;
        h.height = s.height;
        h.flags = static_cast<uint8_t>(kVideoFlagH264 | (key ? kVideoFlagKey : 0));
        h.data_size = size;
        f.bytes.resize(kVideoHeaderBytes + static_cast<size_t>(size));
        WriteVideoHeader(f.bytes, h);
        std::copy_n(coded.begin(), size, f.bytes.begin() + kVideoHeaderBytes);
        f.key = key != 0;
        out.push_back(std::move(f));
    }
    DeleteH264Encoder(handle);
    return out;
}

// The packages of a coded frame, each stamped.
inline std::vector<std::vector<uint8_t>> Packages(const std::vector<uint8_t>& frame, uint32_t first_stamp)
{
    std::vector<std::vector<uint8_t>> out;
    bool more = true;
    for (int32_t i = 0; more; ++i) {
        std::vector<uint8_t> p(kVideoMaxPackageBytes);
        p.resize(WriteVideoPackage(p, frame, i, more));
        if (p.empty()) break;
        PatchVideoStamp(p, first_stamp + static_cast<uint32_t>(i));
        out.push_back(std::move(p));
    }
    return out;
}

} // namespace kel::test
