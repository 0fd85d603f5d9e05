// The room window's settings and notices: the control panel's "房间信息" and
// the chat bar's "房间公告", the settings window of this room, the notice
// window, and what a changed room record changes in the window.
#include <QString>

#include "features/chat/ChatArea.h"
#include "features/chat/ChatLine.h"
#include "features/chat/KelChatMng.h"
#include "features/chat/KelRoomMemo.h"
#include "features/mic/KelControl.h"
#include "features/settings/RoomMng.h"
#include "features/settings/RoomNotify.h"
#include "features/settings/RoomSettings.h"
#include "foundation/kelUtils.h"
#include "room/ChatMulti.h"

namespace kel {

void TfrmChatMulti::WireSettings() {
    kelControl->OnRoomMng = [this](TkelControl&, int32_t, const std::string&) { settings_->OpenSettings(); };
    kelChatMng->RoomPost = [this] { settings_->OpenNotice(); };
}

void TfrmChatMulti::ShowRoomSettings(const TRoomInfo& room, int32_t user_type, int32_t manager_level) {
    TfrmRoomMng* w = nullptr;
    for (TfrmRoomMng* open : findChildren<TfrmRoomMng*>(QString(), Qt::FindDirectChildrenOnly))
        if (open->RoomID() == room.RoomID) {
            w = open;
            break;
        }
    if (!w) {
        w = new TfrmRoomMng(room.RoomID, this);
        w->OnSaveSettings = [this](TfrmRoomMng& window) { settings_->SaveSettings(window.SavedRecord()); };
        w->OnPreview = [this](const std::string& style, const std::string& text) {
            settings_->PreviewWelcome(style, text);
        };
    }
    w->FillRoomSettings(room, user_type, manager_level);
}

void TfrmChatMulti::RoomInfoApplied(const TRoomInfo& room) {
    kelChatMng->Area().SetRoomRules({room.PublicChatBar, room.PrivateChatBar, room.RegisteredChatWaitS});
    kelRoomMemo->RoomMemo = StripTagsFirstLine(room.Description);
    kelRoomMemo->setToolTip(QString::fromStdString(kelRoomMemo->RoomMemo));
    // The scrolling description keeps what the entry showed; the caption
    // carries the room's new name.
    setWindowTitle(QString::fromStdString(room_->Caption()));
}

void TfrmChatMulti::ShowNoticeWindow() {
    if (auto* open = findChild<TfrmRoomNotify*>(QString(), Qt::FindDirectChildrenOnly)) {
        open->show();
        open->raise();
        open->activateWindow();
        return;
    }
    auto* w = new TfrmRoomNotify(app_path_ + "Picture/", room_->Context().Emotions, this);
    w->OnPostNotice = [this](int kind, const std::string& text) { settings_->PostNotice(kind, text); };
    w->show();
}

void TfrmChatMulti::NoticeLine(const std::string& text, int32_t poster_id, const std::string& poster_nick) {
    kelChatMng->Area().PrivateScreen().AppendHTML(lines_->RoomNoticeLine(text, poster_id, poster_nick));
}

void TfrmChatMulti::PreviewHtml(const std::string& html) { PrivateHtml(html); }

} // namespace kel
