#include "features/media/RoomMedia.h"

#include "foundation/kelDebug.h"
#include "platform/IniFile.h"

namespace kel {

namespace {

// A saved index past the devices there are now (a device went away) falls
// back to the first one rather than leaving the user mute.
int Existing(int index, size_t count) {
    if (index < 0) return -1;
    return static_cast<size_t>(index) < count ? index : 0;
}

} // namespace

TMediaSettings ReadMediaSettings(const TIniFile* ini) {
    TMediaSettings s;
    s.Devices = ChooseDevices(ini);
    if (ini) {
        s.AudioIn = ini->ReadInteger("AVSet", "AudioInDrvIndex", 0);
        s.AudioOut = ini->ReadInteger("AVSet", "AudioOutDrvIndex", 0);
    }
    return s;
}

TRoomMedia::TRoomMedia(ILoop& loop, const std::string& avset_file) {
    const TIniFile ini(avset_file);
    const TMediaSettings s = ReadMediaSettings(&ini);
    capture_ = MakeAudioCapture(s.Devices.audio_in);
    if (s.AudioIn >= 0 && capture_->Devices().empty()) Log("room media: no recording device, " + capture_->LastError());
    sender_ = std::make_unique<TkelAVSend>(loop, *capture_, Existing(s.AudioIn, capture_->Devices().size()));
}

TRoomMedia::TRoomMedia(ILoop& loop, std::unique_ptr<IAudioCapture> capture, int audio_in)
    : capture_(std::move(capture)), sender_(std::make_unique<TkelAVSend>(loop, *capture_, audio_in)) {}

TRoomMedia::~TRoomMedia() {
    // The sender's capture thread ends before the devices go.
    sender_.reset();
}

} // namespace kel
