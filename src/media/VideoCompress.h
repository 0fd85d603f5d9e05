#pragma once
// TVideoCompress: the own camera's encoder on the In library. It turns raw
// frames into coded frames (the 37-byte header, then the H.264 access
// unit), numbered from 0 since the encoder (re)started, at most
// CompressFrameRate a second. A raw frame of another size than the
// encoder's restarts the encoder at that size, so its numbers start again
// at 0 with a key frame.
//
// Encode runs on the camera's thread, the rest on the loop's; a lock keeps
// the encoder from being deleted or changed while a frame is encoded.
#include <cstdint>
#include <mutex>
#include <span>
#include <vector>

namespace kel {

class TVideoCompress {
public:
    // The arguments the encoder is created with (see In.h for their meaning).
    static constexpr int32_t kUsage = 0;
    static constexpr int32_t kQualityStep = 4;

    TVideoCompress();
    ~TVideoCompress();
    TVideoCompress(const TVideoCompress&) = delete;
    TVideoCompress& operator=(const TVideoCompress&) = delete;

    void StartEncoder();
    void StopEncoder();
    bool Running() const;

    // 0 with the coded frame (valid until the next call) when one was
    // produced; -1 when the frame came too soon after the last, is not a
    // picture of one of the modes, or the encoder is stopped or refused it.
    int Encode(std::span<const uint8_t> raw_frame, std::span<const uint8_t>& coded_frame);

    // The mode and its size; takes effect at the next StartEncoder.
    void SetMode(int32_t mode);
    int32_t Mode() const;
    int32_t Width() const;
    int32_t Height() const;
    // Frames a second at most; 0 or less encodes nothing.
    void SetCompressFrameRate(int32_t rate);
    // The encoder's planned frame rate and key-frame period.
    void SetEncoderParams(int32_t frame_rate, int32_t key_period);
    // Encoders created since construction (for tests).
    int Created() const;

private:
    void StartLocked();
    void StopLocked();

    mutable std::mutex lock_;
    bool running_ = false;
    int32_t handle_ = 0;
    int created_ = 0;
    uint32_t counter_ = 0;
    bool has_last_ = false;
    uint32_t last_tick_ = 0;
    int32_t mode_ = 2;
    int32_t width_ = 320;
    int32_t height_ = 240;
    int32_t rate_ = 8;
    int32_t param_rate_ = 10;
    int32_t param_period_ = 15;
    std::vector<uint8_t> out_;
};

} // namespace kel
