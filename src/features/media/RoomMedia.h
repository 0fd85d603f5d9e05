#pragma once
// The media of one room window: its recording device, the own sender on
// it and the logic of the three public mic windows, whose voices play
// through streams of the program's one playback mix (TSharedAudio: a
// device is opened once, however many rooms are open). What the mix plays
// is the echo reference of the own microphone's processing, so that a user
// with loudspeakers does not send the other mics back into the room; the
// processing stages follow the audio settings' input mode. The backends
// come from AVSet.ini's [Devices] section or the environment
// (DeviceRegistry); the recording device is the one the device wizard
// saved as AudioInDrvIndex in [AVSet].
//
// The room window forwards what the mic feature shows (IMicView) here and
// gives each window's widgets to Window(k).SetView; a test does the same
// with a view of its own.
#include <array>
#include <memory>
#include <string>

#include "features/media/AVRecv.h"
#include "features/media/AVSend.h"
#include "features/media/SharedAudio.h"
#include "media/AudioProcessor.h"
#include "media/EchoReference.h"
#include "media/PlaybackMixer.h"
#include "features/mic/MicView.h"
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

class TRoomMedia : public IMicView {
public:
    static constexpr int kSlots = 3;

    // The recording device AVSet.ini (in the application folder) names,
    // playing through the program's shared output.
    TRoomMedia(ILoop& loop, const std::string& avset_file, TSharedAudio& shared);
    // Given devices, playing through the shared output.
    TRoomMedia(ILoop& loop, std::unique_ptr<IAudioCapture> capture, int audio_in, TSharedAudio& shared);
    // With an output of its own (a room window alone in a test): the
    // devices AVSet.ini names / given devices, and the in-memory mixer.
    TRoomMedia(ILoop& loop, const std::string& avset_file);
    TRoomMedia(ILoop& loop, std::unique_ptr<IAudioCapture> capture, int audio_in,
               std::unique_ptr<IAudioPlayback> playback, int audio_out);
    ~TRoomMedia() override;
    TRoomMedia(const TRoomMedia&) = delete;
    TRoomMedia& operator=(const TRoomMedia&) = delete;

    TkelAVSend& Sender() { return *sender_; }
    IAudioCapture& Capture() { return *capture_; }
    IAudioPlayback& Playback() { return shared_->Playback(); }
    TPlaybackMixer& Mix() { return shared_->Mix(); }
    TSharedAudio& Shared() { return *shared_; }
    // The own microphone's echo and noise processing (echo cancellation,
    // and the speech stages of the microphone mode, by default).
    TAudioProcessor& Processor() { return *processor_; }
    TkelAVRecv& Window(int slot) { return *windows_.at(static_cast<size_t>(slot)); }

    // IMicView: the public mic windows follow the mic feature. A window
    // that shows somebody is stopped before it shows anyone else; the own
    // window shows the own sender's level and receives nothing.
    void StartPublicMicView(const TPublicMicView& view) override;
    void StopPublicMicView(int slot) override;
    void PublicMicTime(int slot, int32_t remaining_ms) override;

    // A window's video switch: a viewer's window shows or hides the
    // holder's pictures; the own window starts or stops sending the camera
    // (and with it the own preview).
    void SwitchVideo(int slot, bool on);
    bool IsOwnSlot(int slot) const { return slot >= 0 && slot == own_slot_; }

    // Stops every window and the sender (the room window closes).
    void StopAll();

private:
    void OpenCapture(const std::string& avset_file);
    void Build(ILoop& loop, int audio_in);

    std::unique_ptr<TSharedAudio> own_shared_;
    TSharedAudio* shared_ = nullptr;
    std::unique_ptr<IAudioCapture> capture_;
    int audio_in_ = 0;
    TEchoReference echo_;
    std::unique_ptr<TAudioProcessor> processor_;
    std::unique_ptr<TkelAVSend> sender_;
    std::array<std::unique_ptr<TPlaybackMixer::TStream>, kSlots> streams_;
    std::array<std::unique_ptr<TkelAVRecv>, kSlots> windows_;
    int own_slot_ = -1;
};

} // namespace kel
