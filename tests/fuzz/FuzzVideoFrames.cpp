// Coded frames as they reach the decoder, and the pictures that leave it:
// the frame header, the split into packages and their reassembly, the
// decoder wrapper (a new Out decoder whenever the size changes), the
// picture and its fit into a window's area. Input: a script of steps.
//   step 0     a coded frame (header and data): a 16-bit length and the bytes
//   step 1     the same, but only the data, behind a header of the mode
//              and flags the next two bytes choose
//   step 2     the area the pictures are fitted into: two bytes
// Checked: the header reads back as written; the packages of a frame put
// together again give the frame; a decoded frame is its header and a
// picture of exactly the header's size.
#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>

#include "FuzzInput.h"
#include "media/VideoDecompress.h"
#include "media/VideoPackageMng.h"
#include "media/VideoPicture.h"
#include "protocol/VideoLayout.h"

namespace {

// Kept for the whole process, as a viewer keeps them from frame to frame:
// the decoder's output buffer, the assembly buffer, the picture and the
// fit's working memory are large, and making them cost more than most
// runs. Each run starts the decoder over, so that it is made again at the
// run's first frame; the assembly starts over at every frame.
struct Kept {
    kel::TVideoDecompress decoder;
    kel::TVideoSplitPackage split;
    kel::TVideoCombinPackage combine;
    kel::TVideoPicture picture;
    kel::TVideoFitter fitter;
    kel::TVideoView view;
};

void Frame(std::span<const uint8_t> frame, Kept& k, int32_t box_w, int32_t box_h) {
    auto h = kel::ReadVideoHeader(frame);
    if (h) {
        std::vector<uint8_t> again(kel::kVideoHeaderBytes);
        KEL_FUZZ_CHECK(kel::WriteVideoHeader(again, *h));
        KEL_FUZZ_CHECK(std::equal(again.begin(), again.end(), frame.begin()));
    }
    // Split and put together again.
    if (h && kel::IsVideoPicture(*h) && h->data_size > 0 &&
        frame.size() - kel::kVideoHeaderBytes == static_cast<size_t>(h->data_size) &&
        frame.size() <= kel::TVideoCombinPackage::kBufferBytes) {
        k.combine.Reset();
        bool more = true;
        std::vector<uint8_t> whole;
        for (int32_t i = 0; more; ++i) {
            auto p = k.split.Split(frame, i, more);
            KEL_FUZZ_CHECK(!p.empty() && p.size() <= kel::kVideoMaxPackageBytes);
            auto out = k.combine.Combine(p);
            if (!out.empty()) {
                KEL_FUZZ_CHECK(whole.empty());
                whole.assign(out.begin(), out.end());
            }
        }
        KEL_FUZZ_CHECK(whole.size() == frame.size());
        KEL_FUZZ_CHECK(std::equal(whole.begin() + kel::kVideoHeaderBytes, whole.end(),
                                  frame.begin() + kel::kVideoHeaderBytes));
    }
    auto decoded = k.decoder.Decode(frame);
    if (decoded.empty()) return;
    auto d = kel::ReadVideoHeader(decoded);
    KEL_FUZZ_CHECK(d && kel::IsVideoPicture(*d));
    KEL_FUZZ_CHECK(decoded.size() == kel::kVideoHeaderBytes + static_cast<size_t>(d->width) * d->height * 3);
    KEL_FUZZ_CHECK(kel::PictureFromFrame(decoded, k.picture));
    if (k.fitter.Fit(k.picture, box_w, box_h, k.view)) {
        KEL_FUZZ_CHECK(k.view.pixels.size() == static_cast<size_t>(box_w) * box_h * 4);
    }
}

} // namespace

// Heap memory is handed out filled with one byte throughout (by default
// AddressSanitizer fills only its first 4 KB). Without it, the same corpus
// run in different orders covered different branches of the decode path:
// what a run saw depended on what earlier runs had left in the memory it
// was given. (Valgrind on the ordinary build finds no read of unwritten
// memory there, so the reader is not known; the fill makes it harmless.)
extern "C" const char* __asan_default_options() { return "max_malloc_fill_size=1073741824"; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Kept kept;
    kept.decoder.Start();
    int32_t box_w = 176, box_h = 144;
    kel::fuzz::FuzzInput in(data, size);
    while (!in.Empty()) {
        const uint8_t step = in.U8() % 3;
        if (step == 0) {
            Frame(in.Block(), kept, box_w, box_h);
        } else if (step == 1) {
            const int32_t mode = in.U8() % kel::kVideoModeCount;
            const uint8_t flags = in.U8();
            auto coded = in.Block();
            const kel::TVideoSize s = *kel::VideoModeSize(mode);
            kel::TVideoFrameHeader h;
            h.mode = mode;
            h.width = s.width;
            h.height = s.height;
            h.flags = flags;
            h.data_size = static_cast<int32_t>(coded.size());
            std::vector<uint8_t> frame(kel::kVideoHeaderBytes);
            kel::WriteVideoHeader(frame, h);
            frame.insert(frame.end(), coded.begin(), coded.end());
            Frame(frame, kept, box_w, box_h);
        } else {
            box_w = 1 + in.U8() * 3;
            box_h = 1 + in.U8() * 3;
        }
    }
    kept.decoder.Stop();
    return 0;
}
