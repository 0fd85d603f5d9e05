#pragma once
// TfrmRoomNotify: the notice window "房间公告". The notice is written in the
// chat's input editor (text and emoticons); "确定" hands the kind (1 room
// notice, 2 owner's notice) and the editor's chat text without line breaks
// to OnPostNotice and closes. Always on top with a task-bar button of its
// own; closing frees it once the running handler has returned.
#include <QWidget>

#include <functional>
#include <string>

class QComboBox;
class QPushButton;

namespace kel {

class TEmotion;
class TKelRoomChatEdit;

class TfrmRoomNotify : public QWidget {
    Q_OBJECT
public:
    // `resource_path`: the application's Picture folder with its '/';
    // `emotions` may be null (no emoticon button then does nothing).
    TfrmRoomNotify(const std::string& resource_path, const TEmotion* emotions, QWidget* owner = nullptr);

    std::function<void(int kind, const std::string& text)> OnPostNotice;

    void btnOKClick();
    void btnEmotionClick();

    QComboBox* cboNoteType;
    QWidget* bsknpnl1;
    TKelRoomChatEdit* Editor;
    QPushButton *btnEmotion, *btnOK, *btnCancel;

private:
    const TEmotion* emotions_;
};

} // namespace kel
