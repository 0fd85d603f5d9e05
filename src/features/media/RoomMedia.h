#pragma once
// The media of one room window: its devices and the own sender on them.
// The backends come from AVSet.ini's [Devices] section or the environment
// (DeviceRegistry); the recording device is the one the device wizard
// saved as AudioInDrvIndex in [AVSet].
#include <memory>
#include <string>

#include "features/media/AVSend.h"
#include "platform/AudioDevice.h"
#include "platform/DeviceRegistry.h"

namespace kel {

class TIniFile;

struct TMediaSettings {
    TDeviceChoice Devices;
    // Index into the recording devices; -1: the user chose none. A file
    // without the key means the first device.
    int AudioIn = 0;
    int AudioOut = 0;
};

TMediaSettings ReadMediaSettings(const TIniFile* ini);

class TRoomMedia {
public:
    // The devices AVSet.ini (in the application folder) names.
    TRoomMedia(ILoop& loop, const std::string& avset_file);
    // Given devices (tests, or a program that chose them itself).
    TRoomMedia(ILoop& loop, std::unique_ptr<IAudioCapture> capture, int audio_in);
    ~TRoomMedia();
    TRoomMedia(const TRoomMedia&) = delete;
    TRoomMedia& operator=(const TRoomMedia&) = delete;

    TkelAVSend& Sender() { return *sender_; }
    IAudioCapture& Capture() { return *capture_; }

private:
    std::unique_ptr<IAudioCapture> capture_;
    std::unique_ptr<TkelAVSend> sender_;
};

} // namespace kel
