#pragma once
// TFrmLaba: the window in which a member writes a loudspeaker. On the left
// the preview (a loudspeaker panel showing the line as it will look), on
// the right the kind ("小喇叭" or "大喇叭带背景动画") and the background
// list, below them the editor, at the bottom "字体", "表情", "确定" and
// "取消". Every edit and choice redraws the preview; "确定" hands the
// settings and the text to OnSendLaba and closes. It frees itself when
// closed.
#include <QWidget>

#include <cstdint>
#include <functional>
#include <string>

#include "features/laba/LabaComposer.h"
#include "protocol/LabaMessages.h"

class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;

namespace kel {

class TEmotion;
class TKelRoomChatEdit;
class TkelShowLaba;

class TFrmLaba : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 446;
    static constexpr int kHeight = 304;

    explicit TFrmLaba(QWidget* owner = nullptr);

    // The own user, the room, the own nick, the picture folder (trailing
    // '/'), the emoticon catalogue (may be null) and the currency name.
    void Setup(int32_t user_id, int32_t room_id, const std::string& nick, const std::string& resource_path,
               const TEmotion* emotions, const std::string& currency);

    // "确定": the settings block and the editor's chat text.
    std::function<void(const LabaSettings& settings, const std::string& text)> OnSendLaba;

    const TLabaComposer& Composer() const { return composer_; }
    // The preview drawn again from the current choice and text.
    void Preview();

    void bsRadioSmallClick();
    void bsRadioBigClick();
    void bsComBkListChange(int index);
    void btnOKClick();
    void btnEmotionClick();
    void btnFontClick();

    QGroupBox *grpPreview, *grpKind;
    TkelShowLaba* kelShowLaba1;
    QRadioButton *bsRadioSmall, *bsRadioBig;
    QLabel *lblBk, *lblRepeat;
    QComboBox *bsComBkList, *bsSkinComboBox1;
    QWidget* PanelEdit;
    TKelRoomChatEdit* Editor;
    QPushButton *btnFont, *btnEmotion, *btnOK, *btnCancel;

private:
    void TextChanged();

    TLabaComposer composer_;
    int32_t user_id_ = 0;
    int32_t room_id_ = 0;
    std::string nick_;
    const TEmotion* emotions_ = nullptr;
};

} // namespace kel
