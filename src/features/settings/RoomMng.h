#pragma once
// TfrmRoomMng: the room settings window of one room. FillRoomSettings sets
// every control from the room record (TRoomMngFields decides what each
// shows) and shows the window; "确定" hands the window to OnSaveSettings and
// closes it; "字体预览" and "字体复位" hand a style and the first welcome
// text to OnPreview. Always on top, not modal; closing frees it once the
// running handler has returned.
#include <QWidget>

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "features/settings/RoomMngFields.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QTabWidget;

namespace kel {

class TfrmRoomMng : public QWidget {
    Q_OBJECT
public:
    TfrmRoomMng(int32_t room_id, QWidget* owner = nullptr);

    int32_t RoomID() const { return room_id_; }
    void FillRoomSettings(const TRoomInfo& room, int32_t user_type, int32_t manager_level);
    // What the controls hold now.
    TRoomMngFields Fields() const;
    // The record "确定" saves.
    TRoomInfo SavedRecord() const { return SaveRoomSettings(Fields()); }

    // The current style: writing it parses it into the font boxes.
    void SetWelcomeStyle(const std::string& style);
    const std::string& WelcomeStyle() const { return style_; }

    std::function<void(TfrmRoomMng& window)> OnSaveSettings;
    std::function<void(const std::string& style, const std::string& text)> OnPreview;

    void BtnRoomInfoOKClick();
    void BtnPreviewClick();
    void BtnReSetClick();

    QTabWidget* pcRoom;
    QWidget *TabRoomInfo, *TabRoomSet, *TabWelcome, *TabLinks;
    QLineEdit *EdtRoomId, *EdtRoomName, *edtRoomUserID, *EdtRoomPwd;
    std::array<QLineEdit*, 3> bsEditSubRoom{};
    QComboBox *CboRoomType, *CboMinUserType, *cbbUserPub, *cbbUserPri, *cboGift;
    QComboBox *bsComSetMicID, *bsComMicTime;
    QComboBox *CmbWelcomeStyle, *CmbWelcomeShape, *CmbWelcomeSize, *CmbWelcomeColor;
    QCheckBox *RdbIsNeedPws, *RdbReqPubMic, *bsCheckAutoSetMic;
    QSpinBox *valMaxUserCount, *valMinMoney, *valFlowerQtyPerMsg, *bsSEdtRegisterChatTime;
    QPlainTextEdit* MemoRoomNote;
    std::array<QPlainTextEdit*, 3> MemoRoomWelcome{};
    std::array<QLineEdit*, 4> bsBtnName{}, bsUrl{};
    QPushButton *BtnPreview, *BtnReSet, *BtnRoomInfoOK, *btnClose;

private:
    void BuildRoomInfo();
    void BuildRoomSet();
    void BuildWelcome();
    void BuildLinks();
    void SetFont(const TWelcomeFont& font);
    TWelcomeFont Font() const;
    void SetColor(uint32_t color);

    int32_t room_id_;
    std::string style_;
};

} // namespace kel
