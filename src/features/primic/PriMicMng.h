#pragma once
// TfrmPriMicMng: "私麦管理", the viewers of the own private mic, one line
// each (number, a blank, nick). "删除" takes the first selected line out
// and reports the number before its first blank. Always on top with a
// task-bar button of its own and no owner window; closing frees it. It
// reports only while its receiver lives, so a room window closed before
// the list hears nothing.
#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <vector>

#include "features/primic/PrivateMicView.h"

class QListWidget;
class QPushButton;

namespace kel {

class TfrmPriMicMng : public QWidget {
    Q_OBJECT
public:
    explicit TfrmPriMicMng(QWidget* parent = nullptr);

    void SetReceiver(QObject* receiver, std::function<void(int32_t viewer)> on_delete);
    void SetWatchers(const std::vector<TWatcher>& watchers);
    void btnDelClick();

    QListWidget* LsbPriMicMng;
    QPushButton* btnDel;

private:
    QPointer<QObject> receiver_;
    std::function<void(int32_t)> on_delete_;
};

} // namespace kel
