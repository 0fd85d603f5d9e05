/*
 * Turns captured PCM into numbered, time-stamped audio chunks. OnBlock on the device thread
 * gathers whole codec blocks, and SendBlock filters, meters and encodes each one and passes it to
 * the sink. Start opens the codec before the capture, while Stop closes the capture before the
 * codec. Once something was sent, a loop timer reports the meter's level to the own monitors every
 * 100 ms.
 */
#include "media/AudioSend.h"

#include <algorithm>
#include <cstring>

#include "media/AudioRecv.h"
#include "protocol/AudioLayout.h"

namespace kel {

TkelAudioSend::TkelAudioSend(ILoop& loop, IAudioCapture& capture, IAudioChunkSink& sink, int device)
    : loop_(loop), capture_(capture), sink_(sink), device_(device), level_timer_(loop, 100)
{
    level_timer_.OnTimer = [this](TTimer&) { OnLevelTimer(); };
}

TkelAudioSend::~TkelAudioSend() { Stop(); }

bool TkelAudioSend::HasAudio() const { return !capture_.Devices().empty(); }

int TkelAudioSend::Start(int32_t user_id, std::string nick, uint16_t port, uint32_t ip)
{
    // Stop comes first, so a restart reopens the codec and the capture, and chunk numbers begin at
    // 0 again.
    Stop();
    user_id_ = user_id;
    nick_ = std::move(nick);
    port_ = port;
    ip_ = ip;
    number_ = 0;
    // The timer and active_ are set before the format and codec steps, so a failure below still
    // leaves the sender started.
    level_timer_.SetEnabled(true);
    active_ = true;
    auto f = ApplyFormatText(kStreamFormatText);
    if (!f) {
        error_ = "the stream format cannot be applied";
        return -1;
    }
    format_ = *f;
    if (!encoder_.Open(format_)) {
        error_ = encoder_.LastError();
        return -1;
    }
    return StartCapture();
}

void TkelAudioSend::Stop()
{
    active_ = false;
    level_timer_.SetEnabled(false);
    StopCapture();
    encoder_.Close();
    has_sent_ = false;
}

int TkelAudioSend::EnableAudio(bool on)
{
    if (!active_) return -1;
    if (!on) {
        StopCapture();
        return 0;
    }
    return capture_.IsOpen() ? 0 : StartCapture();
}

int TkelAudioSend::StartCapture()
{
    if (!encoder_.IsOpen()) return -1;
    if (capture_.IsOpen()) return 0;
    if (!HasAudio()) {
        error_ = "no recording device";
        return -1;
    }
    // Samples left over from an earlier capture must not be joined to the new capture's first
    // block.
    pending_.clear();
    if (IAudioBlockFilter* f = filter_) f->CaptureStarted();
    if (!capture_.Open(device_, format_.pcm, format_.PcmBlockBytes(),
                       [this](const uint8_t* d, size_t n) { OnBlock(d, n); })) {
        error_ = capture_.LastError();
        return -1;
    }
    return 0;
}

void TkelAudioSend::StopCapture() { capture_.Close(); }

void TkelAudioSend::OnBlock(const uint8_t* data, size_t size)
{
    // Devices deliver the block size asked for, but a backend may cut a
    // block short; whole codec blocks are gathered from whatever comes.
    const size_t samples = size / 2;
    // With 1600-sample blocks, a first delivery of 1000 samples sends nothing; a second of 1000
    // sends one block and leaves 400. An odd trailing byte is not kept.
    const size_t old = pending_.size();
    pending_.resize(old + samples);
    std::memcpy(pending_.data() + old, data, samples * 2);
    const size_t block = format_.frames_per_block;
    size_t used = 0;
    while (pending_.size() - used >= block) {
        SendBlock(std::span<int16_t>(pending_.data() + used, block));
        used += block;
    }
    // Sent samples are erased once per delivery, not once per block.
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(used));
}

void TkelAudioSend::SendBlock(std::span<int16_t> pcm)
{
    if (IAudioBlockFilter* f = filter_) f->Process(pcm);
    meter_.Feed(pcm);
    auto packet = encoder_.Encode(pcm);
    // A block that encodes to nothing takes no number.
    if (packet.empty()) return;
    // Stamped on the loop's clock, which the receivers' play-out also keeps.
    auto chunk = WriteAudioChunk(number_, stamps_.NextAt(loop_.Now()), packet);
    ++number_;
    // A block finished after Stop cleared active_ is dropped, but its number is already used up.
    if (!active_) return;
    has_sent_ = true;
    sink_.SendAudioChunk(chunk);
}

void TkelAudioSend::AddMonitor(TkelAudioRecv* recv)
{
    if (recv && std::find(monitors_.begin(), monitors_.end(), recv) == monitors_.end()) monitors_.push_back(recv);
}

void TkelAudioSend::RemoveMonitor(TkelAudioRecv* recv) { std::erase(monitors_, recv); }

void TkelAudioSend::OnLevelTimer()
{
    int level = 0;
    // There is no report before the first chunk went out, or while a feed holds the meter's lock.
    if (!has_sent_ || !meter_.TryLevel(level)) return;
    for (TkelAudioRecv* m : monitors_)
        if (m->OnVolumeChange) m->OnVolumeChange(*m, level);
    if (OnVolumeChange) OnVolumeChange(level);
}

} // namespace kel
