/*
 * Forwards the chat area's room requests to the room session and the window, and looks up names in
 * the room directory.
 */
#include "features/chat/ChatSession.h"

#include "room/EventOverTime.h"
#include "room/UserManage.h"

namespace kel {

void TChatSession::Attach(TChatArea& area) {
    // Each handler holds `area` by reference, so the area must outlive these claims.
    for (int32_t code : TChatArea::Codes())
        room_.Own(code, "chat", [&area](const IRoomSession::Block& m) { area.HandleMessage(m.data(), m.size()); });
}

std::optional<std::string> TChatSession::LevelNameOf(int32_t user_id) const {
    const TUserInfoUserMng* u = room_.Directory().FindUser(user_id);
    // A user missing from the directory gives nothing rather than an empty name.
    return u ? std::optional<std::string>(u->LevelName) : std::nullopt;
}

std::optional<std::string> TChatSession::NickNameOf(int32_t user_id) const {
    const TUserInfoUserMng* u = room_.Directory().FindUser(user_id);
    return u ? std::optional<std::string>(u->NickName) : std::nullopt;
}

void TChatSession::AddPending(int32_t code, int32_t key) { room_.Waits().AddWait(code, key); }
void TChatSession::RemovePending(int32_t code, int32_t key) { room_.Waits().EndWait(code, key); }

} // namespace kel
