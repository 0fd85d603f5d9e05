// Video channel payloads into a viewer: the package reader, the jitter
// buffer with its play timer on virtual time, the reassembly, the decoder
// on Out and the picture; and coded frames through the own-preview entry.
// Input: a script of steps.
//   step 0     a video package: a 16-bit length and the bytes
//   step 1     time passes: 3 to 192 ms
//   step 2     a coded frame for the own preview: length and bytes
//   step 3     the viewer stops and starts again
// Virtual time is capped at 5 s a run (the play timer fires every 3 ms).
// Checked: every frame the reassembly hands out is exactly its header and
// its announced data, fits the assembly buffer and is a mode's picture;
// every picture shown has its size's bytes.
#include <algorithm>
#include <cstdint>
#include <span>

#include "FuzzInput.h"
#include "media/VideoCache.h"
#include "media/VideoPackageMng.h"
#include "platform/ManualLoop.h"
#include "protocol/VideoLayout.h"

namespace {

// One viewer on one loop for the whole process: its decoder's output
// buffer and the assembly buffers cost more to make than most runs. Each
// run starts it as a new viewer starts (the decoder is made at the first
// frame) and ends by stopping it (every waiting package, the frame
// numbering and the key-frame wait forgotten, the decoder deleted) and
// setting the clock back to the same tick. The clearing is done at the end,
// so that what it covers belongs to the run that left the state behind.
struct Viewer {
    Viewer() {
        cache.OnFrame = [](const kel::TVideoPicture* p) {
            if (!p) return;
            KEL_FUZZ_CHECK(kel::VideoModeOf(p->width, p->height) == p->mode);
            KEL_FUZZ_CHECK(p->bgr.size() == static_cast<size_t>(p->width) * p->height * 3);
            kel::fuzz::TouchAll(p->bgr.data(), p->bgr.size());
        };
    }
    void Finish() {
        loop.RunUntilIdle();
        cache.Stop();
        combine.Reset();
        KEL_FUZZ_CHECK(loop.ResetClock(1000));
    }
    kel::ManualLoop loop;
    kel::TVideoCache cache{loop};
    kel::TVideoCombinPackage combine;
};

} // namespace

// Heap memory is handed out filled with one byte throughout (by default
// AddressSanitizer fills only its first 4 KB). Without it, the same corpus
// run in different orders covered different branches of the decode path:
// what a run saw depended on what earlier runs had left in the memory it
// was given. (Valgrind on the ordinary build finds no read of unwritten
// memory there, so the reader is not known; the fill makes it harmless.)
extern "C" const char* __asan_default_options() { return "max_malloc_fill_size=1073741824"; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Viewer viewer;
    viewer.cache.Start();
    kel::ManualLoop& loop = viewer.loop;
    kel::TVideoCache& cache = viewer.cache;
    kel::TVideoCombinPackage& combine = viewer.combine;

    uint32_t time_left = 5000;
    kel::fuzz::FuzzInput in(data, size);
    while (!in.Empty()) {
        const uint8_t step = in.U8() % 4;
        if (step == 0) {
            auto b = in.Block();
            if (auto p = kel::ReadVideoPackage(b)) KEL_FUZZ_CHECK(p->piece.size() + kel::kVideoHeaderBytes == b.size());
            auto frame = combine.Combine(b);
            if (!frame.empty()) {
                auto h = kel::ReadVideoHeader(frame);
                KEL_FUZZ_CHECK(h && kel::IsVideoPicture(*h));
                KEL_FUZZ_CHECK(frame.size() == kel::kVideoHeaderBytes + static_cast<size_t>(h->data_size));
                KEL_FUZZ_CHECK(frame.size() <= kel::TVideoCombinPackage::kBufferBytes);
                kel::fuzz::TouchAll(frame.data(), frame.size());
            }
            cache.AddPackage(b);
        } else if (step == 1) {
            const uint32_t ms = std::min(3u * (1 + in.U8() % 64), time_left);
            time_left -= ms;
            loop.AdvanceBy(ms);
        } else if (step == 2) {
            cache.ShowCodedFrame(in.Block());
            loop.RunUntilIdle();
        } else {
            cache.Stop();
            cache.Start();
        }
    }
    viewer.Finish();
    return 0;
}
