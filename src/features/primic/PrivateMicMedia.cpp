/*
 * Owns one receiver and one mix stream per floating window, keyed by user. Open replaces any
 * window for the same user and, for the own preview, attaches the receiver to the sender's monitor
 * and viewer lists. Close undoes that before freeing. The destructor closes every window.
 */
#include "features/primic/PrivateMicMedia.h"

#include <algorithm>
#include <string>

#include "features/media/RoomMedia.h"

namespace kel {

TPrivateMicMedia::TPrivateMicMedia(ILoop& loop, TRoomMedia& media) : loop_(loop), media_(media) {}

TPrivateMicMedia::~TPrivateMicMedia() { CloseAll(); }

TkelAVRecv& TPrivateMicMedia::Open(const TFloatingMicView& v) {
    // Closing first keeps at most one window per user.
    Close(v.UserID);
    Floating f;
    f.User = v.UserID;
    f.Own = v.Own;
    f.Stream = media_.Mix().AddStream("私麦" + std::to_string(v.UserID));
    f.AV = std::make_unique<TkelAVRecv>(loop_, *f.Stream, -1);
    TAVRecvStart s;
    s.UserID = v.UserID;
    s.NickName = v.NickName;
    s.Ticket = v.MediaTicket;
    s.Ip = v.MediaIp;
    s.Port = v.MediaPort;
    s.MayForbid = v.MayForbidChat;
    s.MayDrop = v.MayKick;
    s.IsSelf = v.Own;
    // Stored before StartView; the receiver is held through a unique_ptr, so the returned
    // reference stays valid when the vector grows.
    windows_.push_back(std::move(f));
    TkelAVRecv& av = *windows_.back().AV;
    av.StartView(s);
    if (v.Own) {
        media_.Sender().AddMonitor(&av.kelAudioRecv());
        media_.Sender().AddViewer(&av.VideoCache());
    }
    return av;
}

void TPrivateMicMedia::Close(int32_t user_id) {
    auto it = std::find_if(windows_.begin(), windows_.end(), [&](const Floating& f) { return f.User == user_id; });
    if (it == windows_.end()) return;
    Floating f = std::move(*it);
    windows_.erase(it);
    if (f.Own) {
        media_.Sender().RemoveMonitor(&f.AV->kelAudioRecv());
        media_.Sender().RemoveViewer(&f.AV->VideoCache());
    }
    // After detaching from the sender it is stopped and then freed: the receiver first, then the
    // stream it was built on.
    f.AV->StopView();
    f.AV.reset();
    f.Stream.reset();
}

void TPrivateMicMedia::CloseAll() {
    while (!windows_.empty()) Close(windows_.back().User);
}

TkelAVRecv* TPrivateMicMedia::Window(int32_t user_id) {
    for (auto& f : windows_)
        if (f.User == user_id) return f.AV.get();
    return nullptr;
}

} // namespace kel
