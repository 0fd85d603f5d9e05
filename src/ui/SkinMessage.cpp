/*
 * Shows modal information and OK/Cancel boxes for every window, or hands them to one process-wide
 * responder when one is installed. Both public calls go through Run, which checks the responder
 * first and only builds a QMessageBox without one.
 */
#include "ui/SkinMessage.h"

#include <QPushButton>

namespace kel {

namespace {
// A function-local static, so the responder exists on first use whatever the order of static
// initialisation.
TSkinMessage::Responder& TheResponder() {
    static TSkinMessage::Responder r;
    return r;
}

bool Run(QWidget* parent, const QString& text, const QString& caption, bool has_cancel) {
    // An empty std::function tests false, so clearing the responder brings the real dialog back.
    if (TheResponder()) return TheResponder()(caption, text, has_cancel);
    QMessageBox box(parent);
    box.setObjectName("bsSkinMessage1");
    box.setWindowTitle(caption);
    box.setTextFormat(Qt::PlainText);
    box.setText(text);
    box.setIcon(has_cancel ? QMessageBox::Question : QMessageBox::Information);
    QPushButton* ok = box.addButton("确定", QMessageBox::AcceptRole);
    if (has_cancel) box.addButton("取消", QMessageBox::RejectRole);
    box.setDefaultButton(ok);
    box.exec();
    // True only when OK was the button clicked; closing the box any other way gives false.
    return box.clickedButton() == ok;
}
} // namespace

void TSkinMessage::ShowMessage(QWidget* parent, const QString& text, const QString& caption) {
    Run(parent, text, caption, false);
}

bool TSkinMessage::Confirm(QWidget* parent, const QString& text, const QString& caption) {
    return Run(parent, text, caption, true);
}

void TSkinMessage::SetResponder(Responder r) { TheResponder() = std::move(r); }

} // namespace kel
