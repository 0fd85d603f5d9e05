/*
 * Runs captured 16-bit blocks through the WebRTC audio processing module in 10 ms frames. Before
 * each mic frame is processed in place, the matching slice of played sound from the echo reference
 * is analysed as the far end. Options are set under a lock from any thread and copied once per
 * block on the device thread, where ApplyOptions switches stages only when they change. Counters
 * are summed per block and merged under their own lock.
 */
#include "media/AudioProcessor.h"

#include <algorithm>
#include <vector>

#include <webrtc/modules/audio_processing/include/audio_processing.h>
#include <webrtc/modules/interface/module_common_types.h>

namespace kel {

// frame_ is the sample count of one 10 ms frame: 16000 * 10 / 1000 = 160.
TAudioProcessor::TAudioProcessor(TEchoReference* reference, uint32_t rate)
    : rate_(rate), frame_(size_t{rate} * kFrameMs / 1000), reference_(reference)
{
    // Any other rate leaves apm_ null, so Ok is false; Process still reads the reference and
    // counts frames but changes no samples.
    if (rate != 8000 && rate != 16000 && rate != 32000 && rate != 48000) {
        error_ = "echo and noise processing needs 8, 16, 32 or 48 kHz";
        return;
    }
    // The delay between playing a sample and hearing it back depends on the
    // devices' queues and the room: the canceller estimates it itself and
    // uses its longer filter for rooms that ring on.
    webrtc::Config config;
    config.Set<webrtc::ExtendedFilter>(new webrtc::ExtendedFilter(true));
    config.Set<webrtc::DelayAgnostic>(new webrtc::DelayAgnostic(true));
    apm_ = webrtc::AudioProcessing::Create(config);
    if (!apm_) {
        error_ = "the echo and noise processing cannot be set up";
        return;
    }
    // These calls set only the stages' parameters; whether each stage runs is decided per block by
    // ApplyOptions.
    apm_->echo_cancellation()->set_suppression_level(webrtc::EchoCancellation::kModerateSuppression);
    apm_->noise_suppression()->set_level(webrtc::NoiseSuppression::kModerate);
    apm_->gain_control()->set_mode(webrtc::GainControl::kAdaptiveDigital);
    apm_->gain_control()->set_target_level_dbfs(3);
    apm_->gain_control()->set_compression_gain_db(9);
    apm_->gain_control()->enable_limiter(true);
}

TAudioProcessor::~TAudioProcessor() { delete apm_; }

void TAudioProcessor::SetOptions(const TAudioProcessing& options)
{
    std::lock_guard g(options_lock_);
    wanted_ = options;
}

TAudioProcessing TAudioProcessor::Options() const
{
    std::lock_guard g(options_lock_);
    return wanted_;
}

TAudioProcessor::Counts TAudioProcessor::Counted() const
{
    std::lock_guard g(counts_lock_);
    return counts_;
}

void TAudioProcessor::CaptureStarted()
{
    if (reference_) reference_->Clear();
}

void TAudioProcessor::ApplyOptions(const TAudioProcessing& o)
{
    // The library is touched only on the first call and when the options changed, not on every
    // block. The high-pass filter follows noise suppression.
    if (applied_once_ && o == applied_) return;
    apm_->echo_cancellation()->Enable(o.echo_cancellation);
    apm_->noise_suppression()->Enable(o.noise_suppression);
    apm_->high_pass_filter()->Enable(o.noise_suppression);
    apm_->gain_control()->Enable(o.gain_control);
    applied_ = o;
    applied_once_ = true;
}

void TAudioProcessor::Process(std::span<int16_t> pcm)
{
    const TAudioProcessing options = Options();
    // Only whole frames are processed. A 1600-sample block at 16 kHz is 10 frames, and so is a
    // 1650-sample one, whose last 50 samples pass unchanged.
    const size_t frames = pcm.size() / frame_;
    // The reference is taken whatever runs, so that it stays in step with
    // the capture when echo cancellation is switched on again.
    std::vector<int16_t> played(frames * frame_);
    const size_t real = reference_ ? reference_->Read(played) : 0;
    Counts add;
    // played starts zero-filled, and the samples Read did not supply are counted as missing.
    add.reference_short = played.size() - real;
    if (apm_ && options.Any()) {
        ApplyOptions(options);
        webrtc::AudioFrame far;
        webrtc::AudioFrame near;
        for (size_t f = 0; f < frames; ++f) {
            int16_t* mic = pcm.data() + f * frame_;
            if (options.echo_cancellation) {
                far.UpdateFrame(0, 0, played.data() + f * frame_, frame_, static_cast<int>(rate_),
                                webrtc::AudioFrame::kNormalSpeech, webrtc::AudioFrame::kVadUnknown, 1);
                apm_->AnalyzeReverseStream(&far);
                // A hint only: the delay-agnostic canceller finds the delay.
                apm_->set_stream_delay_ms(0);
            }
            near.UpdateFrame(0, 0, mic, frame_, static_cast<int>(rate_), webrtc::AudioFrame::kNormalSpeech,
                             webrtc::AudioFrame::kVadUnknown, 1);
            // A refused frame keeps its captured samples and is counted as an error; the block's
            // other frames still go through.
            if (apm_->ProcessStream(&near) != webrtc::AudioProcessing::kNoError) {
                ++add.errors;
                continue;
            }
            std::copy_n(near.data_, frame_, mic);
        }
    }
    add.frames = frames;
    // Counts are gathered locally and merged under the lock once per block, so Counted never waits
    // for the frame loop.
    std::lock_guard g(counts_lock_);
    counts_.frames += add.frames;
    counts_.reference_short += add.reference_short;
    counts_.errors += add.errors;
}

} // namespace kel
