#pragma once
// The media of the floating private mic windows: one TkelAVRecv per
// window, playing into a stream of its own in the room's playback mix. A
// watched user's window registers with the relay and receives his stream;
// the own preview receives nothing and shows what the own sender captures.
// The room window gives each window's widgets to Window(user)->SetView; a
// test does the same with a view of its own. Loop thread only.
#include <cstdint>
#include <memory>
#include <vector>

#include "features/media/AVRecv.h"
#include "features/primic/PrivateMicView.h"
#include "media/PlaybackMixer.h"

namespace kel {

class TRoomMedia;

class TPrivateMicMedia {
public:
    TPrivateMicMedia(ILoop& loop, TRoomMedia& media);
    ~TPrivateMicMedia();
    TPrivateMicMedia(const TPrivateMicMedia&) = delete;
    TPrivateMicMedia& operator=(const TPrivateMicMedia&) = delete;

    // Starts a window for the user (one that shows him already is closed first).
    TkelAVRecv& Open(const TFloatingMicView& view);
    // Stops the user's window, detaches the own preview and frees it.
    void Close(int32_t user_id);
    void CloseAll();
    // The user's window, or nullptr.
    TkelAVRecv* Window(int32_t user_id);
    size_t Count() const { return windows_.size(); }

private:
    struct Floating {
        int32_t User = 0;
        bool Own = false;
        std::unique_ptr<TPlaybackMixer::TStream> Stream;
        std::unique_ptr<TkelAVRecv> AV;  // goes before its stream
    };

    ILoop& loop_;
    TRoomMedia& media_;
    std::vector<Floating> windows_;
};

} // namespace kel
