#pragma once
// TVideoDecompress: the decoder of one viewer on the Out library, made for
// the size of the first frame after Start; a frame of another size than
// the last makes it again for that size. The
// own preview (the camera's thread) and the play-out (the loop's thread)
// may both decode; a lock keeps them apart.
#include <cstdint>
#include <mutex>
#include <span>
#include <vector>

namespace kel {

class TVideoDecompress {
public:
    TVideoDecompress();
    ~TVideoDecompress();
    TVideoDecompress(const TVideoDecompress&) = delete;
    TVideoDecompress& operator=(const TVideoDecompress&) = delete;

    // Starts decoding; the decoder is made at the first frame, for its size.
    void Start();
    void Stop();
    bool Running() const;

    // Decodes a coded frame (header and coded bytes). On success the
    // decoded frame (the input's header with the picture's byte count as
    // data size, then the picture, blue, green, red, bottom-up) is
    // returned, valid until the next call; empty when no picture came out.
    // Refused before the decoder sees them: frames whose header is not a
    // picture of one of the modes or whose data size is not what follows
    // the header; refused after: a picture of another size than the header's.
    std::span<const uint8_t> Decode(std::span<const uint8_t> coded_frame);

    // How many decoders were created since construction (for tests).
    int Created() const;

private:
    void Recreate();
    void Delete();

    mutable std::mutex lock_;
    bool running_ = false;
    int32_t mode_ = 0;
    int32_t width_ = 160;
    int32_t height_ = 120;
    int32_t handle_ = 0;
    int created_ = 0;
    std::vector<uint8_t> out_;
};

} // namespace kel
