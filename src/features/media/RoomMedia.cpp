#include "features/media/RoomMedia.h"

#include <algorithm>

#include "foundation/kelDebug.h"
#include "media/AudioSettings.h"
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
    playback_ = MakeAudioPlayback(s.Devices.audio_out);
    if (s.AudioIn >= 0 && capture_->Devices().empty()) Log("room media: no recording device, " + capture_->LastError());
    Build(loop, Existing(s.AudioIn, capture_->Devices().size()), Existing(s.AudioOut, playback_->Devices().size()));
    sender_->SetVideoSettingsFile(avset_file);
}

TRoomMedia::TRoomMedia(ILoop& loop, std::unique_ptr<IAudioCapture> capture, int audio_in,
                       std::unique_ptr<IAudioPlayback> playback, int audio_out)
    : capture_(std::move(capture)), playback_(std::move(playback)) {
    Build(loop, audio_in, audio_out);
}

void TRoomMedia::Build(ILoop& loop, int audio_in, int audio_out) {
    processor_ = std::make_unique<TAudioProcessor>(&echo_);
    processor_->SetOptions(DefaultProcessing(TAudioInputMode::Microphone));
    if (!processor_->Ok()) Log("room media: no echo processing, " + processor_->LastError());
    sender_ = std::make_unique<TkelAVSend>(loop, *capture_, audio_in);
    if (processor_->Ok()) sender_->kelAudioSend().SetBlockFilter(processor_.get());
    MakeStreams(loop, audio_out);
    for (int k = 0; k < kSlots; ++k)
        windows_[static_cast<size_t>(k)] = std::make_unique<TkelAVRecv>(loop, *streams_[static_cast<size_t>(k)], k);
}

void TRoomMedia::MakeStreams(ILoop& loop, int audio_out) {
    mix_ = std::make_unique<TPlaybackMixer>(loop, *playback_, audio_out < 0 ? 0 : audio_out);
    mix_->SetEchoReference(&echo_);
    for (int k = 0; k < kSlots; ++k) streams_[static_cast<size_t>(k)] = mix_->AddStream(std::to_string(k + 1) + "号麦");
}

TRoomMedia::~TRoomMedia() {
    StopAll();
    // The windows (their streams' users) before the mix, the sender's
    // capture thread before the devices.
    for (auto& w : windows_) w.reset();
    for (auto& s : streams_) s.reset();
    mix_.reset();
    // The capture thread, which runs the processor, ends with the sender.
    sender_.reset();
    processor_.reset();
}

void TRoomMedia::StartPublicMicView(const TPublicMicView& v) {
    if (v.Slot < 0 || v.Slot >= kSlots) return;
    StopPublicMicView(v.Slot);
    TkelAVRecv& w = Window(v.Slot);
    TAVRecvStart s;
    s.UserID = v.User.UserID;
    s.NickName = v.User.NickName;
    s.Ticket = v.MediaTicket;
    s.Ip = v.MediaIp;
    s.Port = v.MediaPort;
    s.MayCancelMic = v.MayTakeOff;
    s.MayAddMicTime = v.MayAddTime;
    s.MayForbid = v.MayForbidChat;
    s.MayDrop = v.MayKick;
    s.IsSelf = v.Own;
    w.SetAudio(v.AudioOn);
    w.SetVideo(v.VideoOn);
    w.StartView(s);
    if (v.Own) {
        sender_->AddMonitor(&w.kelAudioRecv());
        sender_->AddViewer(&w.VideoCache());
        own_slot_ = v.Slot;
    }
    w.MicTime(v.User.MicTimeLimit > 0 ? std::max(0, v.User.MicTimeLimit - v.User.MicTimeUsed) : -1);
}

void TRoomMedia::StopPublicMicView(int slot) {
    if (slot < 0 || slot >= kSlots) return;
    TkelAVRecv& w = Window(slot);
    if (slot == own_slot_) {
        sender_->RemoveMonitor(&w.kelAudioRecv());
        sender_->RemoveViewer(&w.VideoCache());
        own_slot_ = -1;
    }
    w.StopView();
}

void TRoomMedia::PublicMicTime(int slot, int32_t remaining_ms) {
    if (slot >= 0 && slot < kSlots) Window(slot).MicTime(remaining_ms);
}

void TRoomMedia::StopAll() {
    for (int k = 0; k < kSlots; ++k) StopPublicMicView(k);
    sender_->Stop();
}

} // namespace kel
