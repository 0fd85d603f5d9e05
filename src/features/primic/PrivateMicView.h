#pragma once
// What the private mic feature shows: the floating A/V windows (the own
// preview and the watched users), the owner's confirmation dialog, the
// paid mic's price question, the watcher list window and the lines it
// writes besides plain system lines. Every method has an empty default so
// that a window (or a test) takes what it shows.
#include <cstdint>
#include <string>
#include <vector>

namespace kel {

// What a floating window is opened with.
struct TFloatingMicView {
    int32_t UserID = 0;
    std::string NickName;
    uint8_t Mode = 0;        // the user's private mic state
    uint32_t MediaIp = 0;    // relay, network order
    uint16_t MediaPort = 0;
    int32_t MediaTicket = 0;
    bool Own = false;        // the own preview: fed by the own sender
    bool MayKick = false, MayForbidChat = false;
    int Cascade = 0;         // floating windows open before this one
};

// A viewer of the own private mic.
struct TWatcher {
    int32_t UserID = 0;
    std::string NickName;
    bool operator==(const TWatcher&) const = default;
};

class IPrivateMicView {
public:
    virtual ~IPrivateMicView() = default;
    virtual void OpenFloatingWindow(const TFloatingMicView& view) {}
    // Stops, releases and frees the window of a user. Called from the
    // window's own close event too: the view must let that event return
    // before it frees the window.
    virtual void CloseFloatingWindow(int32_t user_id) {}
    // The owner's dialog "%s(%d)请求连接你的视频"; however it closes it
    // answers through TPrivateMic::SendVideoLinkAnswer.
    virtual void AskToConfirm(int32_t requester, const std::string& nick) {}
    // The confirmation box "查看密麦" with `text`; OK answers through
    // TPrivateMic::SendPaidMicGift.
    virtual void AskToPay(int32_t owner, int32_t gift_id, int32_t count, const std::string& text) {}
    // "我的私麦": the watcher list window with these watchers, brought to
    // the front if it is open.
    virtual void ShowWatchers(const std::vector<TWatcher>& watchers) {}
    // The watchers changed while the list window may be open.
    virtual void WatchersChanged(const std::vector<TWatcher>& watchers) {}
    // A system line of kind 4 on the private screen: `text` and a recharge
    // link captioned `link`.
    virtual void RechargeLine(const std::string& text, const std::string& link) {}
    // The own coin balance from the server (the gift bar shows it).
    virtual void CoinsChanged(int32_t coins) {}
};

} // namespace kel
