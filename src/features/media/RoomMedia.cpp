/*
 * Sets up one room window's media. It reads the AVSet settings, opens the recording device, and
 * builds the echo processor and the sender on it. It then attaches that microphone to the shared
 * audio and creates one mix stream and one receive window per slot. Two constructors use a
 * TSharedAudio passed in, and two build one of their own with the in-memory mixer. All four end in
 * Build, which needs capture_ and shared_ set. The IMicView calls act on Window(slot) and hook the
 * own slot's window to the sender. The destructor tears down users before what they use.
 */
#include "features/media/RoomMedia.h"

#include <algorithm>

#include "foundation/kelDebug.h"
#include "platform/IniFile.h"
#include "platform/MemoryMixer.h"

namespace kel {

namespace {

// A saved index past the devices there are now (a device went away) falls
// back to the first one rather than leaving the user mute.
int Existing(int index, size_t count) {
    // A negative index means "none" and stays -1. For example, index 3 with two devices becomes 0,
    // index 1 stays 1, and any index becomes 0 when there are no devices.
    if (index < 0) return -1;
    return static_cast<size_t>(index) < count ? index : 0;
}

} // namespace

// Without a file, ChooseDevices is still consulted and both indexes keep their default 0.
TMediaSettings ReadMediaSettings(const TIniFile* ini) {
    TMediaSettings s;
    s.Devices = ChooseDevices(ini);
    if (ini) {
        s.AudioIn = ini->ReadInteger("AVSet", "AudioInDrvIndex", 0);
        s.AudioOut = ini->ReadInteger("AVSet", "AudioOutDrvIndex", 0);
    }
    return s;
}

void TRoomMedia::OpenCapture(const std::string& avset_file) {
    const TIniFile ini(avset_file);
    const TMediaSettings s = ReadMediaSettings(&ini);
    capture_ = MakeAudioCapture(s.Devices.audio_in);
    // The log line is written only when a device was wanted and none was listed.
    if (s.AudioIn >= 0 && capture_->Devices().empty()) Log("room media: no recording device, " + capture_->LastError());
    audio_in_ = Existing(s.AudioIn, capture_->Devices().size());
}

// OpenCapture must come first: Build hands capture_ to the sender.
TRoomMedia::TRoomMedia(ILoop& loop, const std::string& avset_file, TSharedAudio& shared) : shared_(&shared) {
    OpenCapture(avset_file);
    Build(loop, audio_in_);
    sender_->SetVideoSettingsFile(avset_file);
}

TRoomMedia::TRoomMedia(ILoop& loop, std::unique_ptr<IAudioCapture> capture, int audio_in, TSharedAudio& shared)
    : shared_(&shared), capture_(std::move(capture)) {
    Build(loop, audio_in);
}

TRoomMedia::TRoomMedia(ILoop& loop, const std::string& avset_file) {
    const TIniFile ini(avset_file);
    const TMediaSettings s = ReadMediaSettings(&ini);
    auto playback = MakeAudioPlayback(s.Devices.audio_out);
    const int out = Existing(s.AudioOut, playback->Devices().size());
    // The own shared audio must exist before Build, which attaches the microphone to shared_. The
    // empty name is passed as its audioconfig file.
    own_shared_ = std::make_unique<TSharedAudio>(loop, std::move(playback), out, std::make_unique<TMemoryMixer>(), "");
    shared_ = own_shared_.get();
    OpenCapture(avset_file);
    Build(loop, audio_in_);
    sender_->SetVideoSettingsFile(avset_file);
}

// shared_ is declared after own_shared_, so its initializer reads an already-built pointer.
TRoomMedia::TRoomMedia(ILoop& loop, std::unique_ptr<IAudioCapture> capture, int audio_in,
                       std::unique_ptr<IAudioPlayback> playback, int audio_out)
    : own_shared_(std::make_unique<TSharedAudio>(loop, std::move(playback), audio_out, std::make_unique<TMemoryMixer>(), "")),
      shared_(own_shared_.get()), capture_(std::move(capture)) {
    Build(loop, audio_in);
}

void TRoomMedia::Build(ILoop& loop, int audio_in) {
    processor_ = std::make_unique<TAudioProcessor>(&echo_);
    if (!processor_->Ok()) Log("room media: no echo processing, " + processor_->LastError());
    sender_ = std::make_unique<TkelAVSend>(loop, *capture_, audio_in);
    // The filter is set only when the processor reports it is usable, so a failed processor never
    // sees blocks.
    if (processor_->Ok()) sender_->kelAudioSend().SetBlockFilter(processor_.get());
    // The stages of the current input mode, and what the shared mix plays
    // as the echo reference.
    shared_->AttachMicrophone({&echo_, processor_.get(), &sender_->kelAudioSend()});
    for (int k = 0; k < kSlots; ++k) {
        // Each stream is named from its 1-based slot number.
        streams_[static_cast<size_t>(k)] = Mix().AddStream(std::to_string(k + 1) + "号麦");
        // Window k plays through stream k, so the two arrays stay index-aligned.
        windows_[static_cast<size_t>(k)] = std::make_unique<TkelAVRecv>(loop, *streams_[static_cast<size_t>(k)], k);
    }
}

TRoomMedia::~TRoomMedia() {
    StopAll();
    // The windows (their streams' users) before the mix, the sender's
    // capture thread before the devices.
    for (auto& w : windows_) w.reset();
    for (auto& s : streams_) s.reset();
    // The triple must match the one attached in Build, because the shared audio matches
    // microphones on all three pointers.
    shared_->DetachMicrophone({&echo_, processor_.get(), &sender_->kelAudioSend()});
    // The capture thread, which runs the processor, ends with the sender.
    sender_.reset();
    processor_.reset();
    // An own shared audio goes last, after everything that was attached to it or played through
    // it.
    own_shared_.reset();
}

void TRoomMedia::StartPublicMicView(const TPublicMicView& v) {
    if (v.Slot < 0 || v.Slot >= kSlots) return;
    // Stopping first also unhooks the sender if this slot was the own one.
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
    // The own window's video switch shows whether the camera is sent.
    w.SetVideo(v.Own ? sender_->VideoOn() : v.VideoOn);
    w.StartView(s);
    if (v.Own) {
        // The own window hears the sender as a monitor and shows its camera preview.
        sender_->AddMonitor(&w.kelAudioRecv());
        sender_->AddViewer(&w.VideoCache());
        own_slot_ = v.Slot;
    }
    // For example, a limit of 60000 with 45000 used gives 15000. Any overrun gives 0. Without a
    // limit, -1 is passed.
    w.MicTime(v.User.MicTimeLimit > 0 ? std::max(0, v.User.MicTimeLimit - v.User.MicTimeUsed) : -1);
}

void TRoomMedia::StopPublicMicView(int slot) {
    if (slot < 0 || slot >= kSlots) return;
    TkelAVRecv& w = Window(slot);
    // The sender is unhooked before the window stops, so it no longer feeds the window's audio or
    // video.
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

void TRoomMedia::SwitchVideo(int slot, bool on) {
    if (slot < 0 || slot >= kSlots) return;
    Window(slot).SetVideo(on);
    // Only the own slot's switch turns sending the camera on or off.
    if (slot == own_slot_) sender_->SendVideo(on);
}

void TRoomMedia::StopAll() {
    for (int k = 0; k < kSlots; ++k) StopPublicMicView(k);
    // The sender stops after all windows, so the own window is already unhooked from it.
    sender_->Stop();
}

} // namespace kel
