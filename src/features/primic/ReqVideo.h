#pragma once
// TfrmReqVideo: the private mic owner's question "%s(%d)请求连接你的视频"
// with "确认" and "取消". Not modal, stays on top. However it closes ("确认",
// "取消" or the title bar) it reports once, accepted only after "确认",
// and frees itself. It reports only while its receiver lives: a room
// window closed meanwhile hears nothing.
#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <string>

class QLabel;
class QPushButton;

namespace kel {

class TfrmReqVideo : public QWidget {
    Q_OBJECT
public:
    using Report = std::function<void(int32_t requester, const std::string& nick, bool accepted)>;
    TfrmReqVideo(int32_t requester, const std::string& nick, QWidget* parent = nullptr);

    // Where the answer goes; nothing is reported once `receiver` is gone.
    void SetReceiver(QObject* receiver, Report report);
    int32_t Requester() const { return requester_; }

    void bntOKClick();
    void btnCancelClick() { close(); }

    QLabel* labMsg;
    QPushButton *bntOK, *btnCancel;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    int32_t requester_;
    std::string nick_;
    bool accepted_ = false;
    bool reported_ = false;
    QPointer<QObject> receiver_;
    Report report_;
};

} // namespace kel
