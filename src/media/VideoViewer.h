#pragma once
// The two hand-over points of the video path: where the own sender puts
// its packages (the media transport's video channel), and where it shows
// its own coded frames (the viewer of the own mic window).
#include <cstdint>
#include <span>

namespace kel {

// Called on the camera's thread with each stamped package.
class IVideoPackageSink {
public:
    virtual ~IVideoPackageSink() = default;
    virtual void SendVideoPackage(std::span<const uint8_t> package) = 0;
};

// Called on the camera's thread with each coded frame (header and coded
// bytes), before it is split. The frame is valid only during the call.
class IVideoViewer {
public:
    virtual ~IVideoViewer() = default;
    virtual void ShowCodedFrame(std::span<const uint8_t> coded_frame) = 0;
};

} // namespace kel
