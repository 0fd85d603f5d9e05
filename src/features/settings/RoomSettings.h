#pragma once
// TRoomSettings: the room settings and notices of one stay. Opening the
// settings asks the server for the room record (80001) when the own rights
// allow it; the answer (80002) fills the settings window, whose save sends
// the edited record (80003). The server tells the room of every change
// (8013), which replaces the room record at once. A notice (10187) is
// posted by a user with the right to, and everybody sees it (8888).
#include <cstdint>
#include <string>

#include "features/settings/SettingsView.h"
#include "room/RoomSession.h"

namespace kel {

inline constexpr const char* kNoSettingsRightText = "您没有设置房间信息的权限！";
inline constexpr const char* kNoNoticeRightText = "您没有发房间公告的权限！";
inline constexpr const char* kRoomInfoChangedText = "房间信息改变了！";

class TRoomSettings {
public:
    TRoomSettings(IRoomSession& room, ISettingsView& view);

    // "房间信息": asks for the record, or says that the right is missing.
    void OpenSettings();
    // The window's "确定": sends the record built from the window.
    void SaveSettings(const TRoomInfo& edited);
    // "字体预览" and "字体复位": the first welcome text in a style, on the
    // private screen only.
    void PreviewWelcome(const std::string& style, const std::string& text);

    // "房间公告": opens the notice window, or says that the right is missing.
    void OpenNotice();
    // The notice window's "确定": `kind` (1 room notice, 2 owner's notice)
    // is not carried by the request. An empty notice is not sent.
    void PostNotice(int kind, const std::string& text);

private:
    void OnSettings(const IRoomSession::Block& m);
    void OnInfoChanged(const IRoomSession::Block& m);
    void OnNotice(const IRoomSession::Block& m);

    IRoomSession& room_;
    ISettingsView& view_;
};

} // namespace kel
