#pragma once
// TPrivateMic: private mics and single video links of the room window
// without the window. Asking to watch a user's private mic (with the local
// checks) and the answers to it, which open a floating A/V window on the
// relay; the own preview when the own user takes a private mic; the
// owner's side: confirming a watcher, the list of watchers and forbidding
// one; the paid private mic's price and payment; a stop for lack of coins
// and a user who closed his video. It claims those codes of the session's
// dispatcher and serves the gifts' IPrivateMicWindows; everything runs on
// the loop's thread.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "features/gifts/GiftView.h"
#include "features/primic/PrivateMicView.h"
#include "room/RoomSession.h"

namespace kel {

class TMicControl;

// The 21106 result as the viewer sees it; nullopt: nothing to show.
struct TPayAnswerText {
    std::string Text;
    bool Recharge = false;   // followed by the recharge link "请充值"
    bool SetsCoins = false;  // the message's balance is the own balance now
};
TPayAnswerText PayAnswerText(uint8_t result);
// The 20090 reason's text; empty for reasons that show nothing.
std::string WatchFailedText(int32_t reason);

// Where floating window number `cascade` (the windows open before it) goes
// in an area of the room window: 20 pixels right of and below the one
// before, from `base`. A window that would leave the area starts the
// cascade again at the base, and one larger than the area keeps to its
// top left corner.
struct TPlace {
    int Left = 0, Top = 0;
    bool operator==(const TPlace&) const = default;
};
inline constexpr int kCascadeStep = 20;
TPlace CascadePlace(TPlace base, int cascade, int width, int height, int area_width, int area_height);

class TPrivateMic : public IRoomFeature, public IPrivateMicWindows {
public:
    // Claims the private mic codes of the session's dispatcher. `mic` is
    // the mic feature: its own sender and its leave request.
    TPrivateMic(IRoomSession& room, IPrivateMicView& view, TMicControl& mic);
    TPrivateMic(const TPrivateMic&) = delete;
    TPrivateMic& operator=(const TPrivateMic&) = delete;

    // The codes this feature owns.
    static const std::vector<int32_t>& Codes();

    // ---- viewer
    // The user menu's "单连视频" (and the gifts' automatic opening).
    void OnReqVideo(int32_t user_id);
    void SendVideoLinkRequest(int32_t user_id);
    // The price box's OK: 21105 with the gift and count as the price named them.
    void SendPaidMicGift(int32_t owner, int32_t gift_id, int32_t count);
    void SendStopWatching(int32_t user_id);

    // ---- owner
    // The confirmation dialog closed (accepted only by "确认").
    void SendVideoLinkAnswer(int32_t requester, const std::string& nick, bool accepted);
    // "我的私麦".
    void MyVideoMng();
    // The watcher list's "删除": the text before the first blank of a line.
    void SendForbidViewer(int32_t viewer);
    const std::vector<TWatcher>& Watchers() const { return watchers_; }

    // ---- floating windows
    // The private branch of a mic change (8033 with a private state).
    void MicChanged(int32_t user_id, const std::string& nick, uint8_t state);
    // A floating window's own close button.
    void FloatingWindowClosed(int32_t user_id);
    // Closes the window of a user if there is one (9014 without a slot, a
    // public mic taken, forbidden, out of coins).
    void ClosePrivateMicWindow(int32_t user_id);
    bool HasWindow(int32_t user_id) const;

    // ---- IPrivateMicWindows (the gifts)
    std::vector<std::pair<int32_t, uint8_t>> Windows() const override { return windows_; }
    void StopWatching(int32_t user_id) override;
    void RequestWatch(int32_t user_id) override { SendVideoLinkRequest(user_id); }

    // ---- IRoomFeature
    // The stay ends: every window goes; a running own preview leaves the mic.
    void Closing() override;
    // "单连视频".
    bool MenuAction(int32_t user_id, SubMenuEnum item) override;

private:
    void OnWatchNotice(const std::vector<uint8_t>& m);
    void OnWatchAnswer(const std::vector<uint8_t>& m);
    void OnWatchFailed(const std::vector<uint8_t>& m);
    void OnWatchStart(const std::vector<uint8_t>& m);
    void OnViewerStopped(const std::vector<uint8_t>& m);
    void OnForbidden(const std::vector<uint8_t>& m);
    void OnNewViewer(const std::vector<uint8_t>& m);
    void OnPrice(const std::vector<uint8_t>& m);
    void OnPayAnswer(const std::vector<uint8_t>& m);
    void OnPaidStopped(const std::vector<uint8_t>& m);
    void OnVideoClosed(const std::vector<uint8_t>& m);

    void Open(int32_t user_id, const std::string& nick, uint8_t mode, uint32_t ip, uint16_t port, bool own);
    // Forgets the window and has the view free it.
    void Drop(int32_t user_id);
    void AddWatcher(int32_t user_id, const std::string& nick);
    void Private(int style, const std::string& text);
    static std::string Party(const std::string& nick, int32_t id);

    IRoomSession& room_;
    IPrivateMicView& view_;
    TMicControl& mic_;
    // The open windows in opening order, each with its mode.
    std::vector<std::pair<int32_t, uint8_t>> windows_;
    std::vector<TWatcher> watchers_;
};

} // namespace kel
