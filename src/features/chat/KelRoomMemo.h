#pragma once
// The room banner: the luxury gifts of the room in one row, newest first,
// scrolling slowly to the left and standing still under the mouse. The
// view never scrolls by itself otherwise and shows no scroll bars. Its
// timer runs only while there is something to scroll: a row wider than the
// view, and the mouse elsewhere.
#include <QWidget>

#include <string>
#include <vector>

#include "platform/Timer.h"
#include "protocol/GiftEvent.h"
#include "features/chat/ChatLine.h"
#include "features/chat/KelRoomChatEdit.h"

namespace kel {

class TkelRoomMemo : public QWidget {
    Q_OBJECT
public:
    // The banner scrolls on `loop`'s timer, so tests drive it on virtual time.
    TkelRoomMemo(ILoop& loop, const TLineBuilder& lines, QWidget* parent = nullptr);

    // The room window's list of gift event records (8002, 20111).
    std::vector<TGiftEvent> LuXuryGiftList;
    // Stored for the room; the banner's drawing does not read them.
    std::string RoomMemo, RoomFontName;
    int32_t RoomFontColor = 0, RoomFontSize = 0;

    // Rebuilds the banner from LuXuryGiftList.
    void Refresh();
    // The scroll timer runs.
    bool Scrolling() const { return scroll_.Enabled(); }
    TKelRoomChatEdit* WBMemo;

protected:
    void enterEvent(QEnterEvent* e) override;
    void leaveEvent(QEvent* e) override;

private:
    void Step();
    // Starts or stops the scrolling as the row's width and the mouse allow.
    void UpdateScrolling();
    const TLineBuilder& lines_;
    TTimer scroll_;
    bool hovered_ = false;
};

} // namespace kel
