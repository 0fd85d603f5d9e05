#pragma once
// What a per-mic A/V window shows of its stream. The window's widgets
// implement it; every call comes on the loop's (the GUI) thread, never
// from the network or device threads.
#include <cstdint>
#include <string>

#include "media/VideoPicture.h"

namespace kel {

// What a window is started with.
struct TAVRecvStart {
    int32_t UserID = 0;
    std::string NickName;
    int32_t Ticket = 0;          // the own media ticket, shown to the relay
    uint32_t Ip = 0;             // relay of the stream, network order
    uint16_t Port = 0;
    // The user menu's items on the holder.
    bool MayCancelMic = false, MayAddMicTime = false, MayForbid = false, MayDrop = false;
    bool IsSelf = false;         // the own stream: nothing is received
};

class IAVRecvView {
public:
    virtual ~IAVRecvView() = default;
    virtual void ViewStarted(const TAVRecvStart& start) {}
    virtual void ViewStopped() {}
    // The holder's level, 0..218 (the gauge clips).
    virtual void Volume(int level) {}
    // The holder's remaining mic time in ms; -1 when it has no limit.
    virtual void MicTime(int32_t remaining_ms) {}
    // The audio or video switch changed (by the user or the room's memory).
    virtual void AudioSwitched(bool on) {}
    virtual void VideoSwitched(bool on) {}
    // A new picture of the stream (or the own preview), valid only during
    // the call.
    virtual void VideoPicture(const TVideoPicture& picture) {}
    // No picture has come for a while (the camera stopped): the last one
    // is stale and goes.
    virtual void VideoGone() {}
};

} // namespace kel
