#pragma once
// The chat's link to its room: TChatArea asks IChatRoom for what it needs.
// TChatSession answers from the room session (requests, the header, the
// directory, chat bans, the request tracker) and from the window's chat
// view (focus, flashing, message boxes), and claims the chat's room codes
// for the chat area.
#include <string>

#include "features/chat/ChatArea.h"
#include "room/RoomSession.h"

namespace kel {

// What the chat needs of the window around it.
class IChatWindow {
public:
    virtual ~IChatWindow() = default;
    virtual bool HasFocus() const = 0;
    virtual void FlashWindow() = 0;
    virtual void ShowMessageBox(const std::string& text) = 0;
};

class TChatSession : public IChatRoom {
public:
    TChatSession(IRoomSession& room, IChatWindow& window) : room_(room), window_(window) {}

    // Claims the chat codes of the room's dispatcher for `area`.
    void Attach(TChatArea& area);

    void SendRoomMessage(std::vector<uint8_t> msg) override { room_.SendRoomMessage(msg); }
    RoomRequestHeader RequestHeader() const override { return room_.Header(); }
    std::optional<std::string> LevelNameOf(int32_t user_id) const override;
    std::optional<std::string> NickNameOf(int32_t user_id) const override;
    bool IsChatBlocked(int32_t user_id) const override { return room_.IsChatBlocked(user_id); }
    bool HasFocus() const override { return window_.HasFocus(); }
    void FlashWindow() override { window_.FlashWindow(); }
    void ShowMessageBox(const std::string& text) override { window_.ShowMessageBox(text); }
    void AddPending(int32_t code, int32_t key) override;
    void RemovePending(int32_t code, int32_t key) override;

private:
    IRoomSession& room_;
    IChatWindow& window_;
};

} // namespace kel
