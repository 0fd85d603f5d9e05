#pragma once
// The mic path's echo cancellation, noise suppression and automatic gain
// control, between the capture and the sender's encoder. The echo canceller
// learns from what the client itself plays (the playback mix, handed over
// through a TEchoReference) how that sound comes back through the room into
// the microphone, and takes it out, so that a mic holder on loudspeakers
// does not send the other mics back into the room.
//
// Blocks are processed in 10 ms frames: for each captured frame, a frame of
// the played reference is analysed first. The work runs on the capture's
// device thread; options are set from any thread and take effect at the
// next block.
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>

#include "media/AudioSend.h"
#include "media/EchoReference.h"

namespace webrtc {
class AudioProcessing;
}

namespace kel {

// Which stages run. Echo cancellation belongs to every input mode; noise
// suppression (with the high-pass filter that goes with it) and gain
// control suit speech and are kept away from singing and accompaniment.
struct TAudioProcessing {
    bool echo_cancellation = true;
    bool noise_suppression = true;
    bool gain_control = true;
    bool operator==(const TAudioProcessing&) const = default;
    bool Any() const { return echo_cancellation || noise_suppression || gain_control; }
};

class TAudioProcessor : public IAudioBlockFilter {
public:
    static constexpr uint32_t kFrameMs = 10;

    // `reference` may be null (no echo to cancel: the stages that need it
    // see silence); it must outlive the processor.
    explicit TAudioProcessor(TEchoReference* reference, uint32_t rate = 16000);
    ~TAudioProcessor() override;
    TAudioProcessor(const TAudioProcessor&) = delete;
    TAudioProcessor& operator=(const TAudioProcessor&) = delete;

    // False, with LastError, when the processing library refuses the rate.
    bool Ok() const { return apm_ != nullptr; }
    const std::string& LastError() const { return error_; }

    void SetOptions(const TAudioProcessing& options);
    TAudioProcessing Options() const;

    // IAudioBlockFilter (device thread). Whole 10 ms frames are processed
    // in place; a remainder shorter than a frame passes unchanged.
    void Process(std::span<int16_t> pcm) override;
    // The capture opened: what was played before is no echo of what comes.
    void CaptureStarted() override;

    struct Counts {
        uint64_t frames = 0;           // captured frames processed
        uint64_t reference_short = 0;  // reference samples that were missing (silence used)
        uint64_t errors = 0;           // frames the library refused (passed unchanged)
    };
    Counts Counted() const;

private:
    void ApplyOptions(const TAudioProcessing& o); // device thread

    uint32_t rate_;
    size_t frame_;
    TEchoReference* reference_;
    webrtc::AudioProcessing* apm_ = nullptr;
    std::string error_;

    mutable std::mutex options_lock_;
    TAudioProcessing wanted_;
    // Device thread only.
    TAudioProcessing applied_;
    bool applied_once_ = false;

    mutable std::mutex counts_lock_;
    Counts counts_;
};

} // namespace kel
