#pragma once
// TkelShowLaba: the loudspeaker panel, a caption bar "小喇叭" over a
// read-only chat view that shows the loudspeakers of the community and the
// gift and game texts, with the background of the latest loudspeaker. A
// click on a room link of another room raises ClickInRoom. The background
// is played behind the view, so an animated picture moves. The room window
// has one in its left column; the composing window uses one as preview.
#include <QLabel>
#include <QMovie>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "features/laba/LabaDisplay.h"

namespace kel {

class TKelRoomChatEdit;

class TkelShowLaba : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 120;
    static constexpr int kHeight = 80;

    explicit TkelShowLaba(QWidget* parent = nullptr);
    ~TkelShowLaba() override;

    // The panel's room, picture folder (trailing '/'), currency name and
    // its own background (empty: none).
    void SetupPanel(int32_t room_id, const std::string& resource_path, const std::string& currency,
                    const std::string& back_image = {});
    void AddLaba(const LabaBroadcast& m) { display_->AddLaba(m); }
    void ShowLabaLine(int32_t color, int32_t user_id, bool clear, const std::string& link_target,
                      const std::string& link_caption, const std::string& text, const std::string& nick,
                      int back_index, int kind, int32_t room_id) {
        display_->ShowLabaLine(color, user_id, clear, link_target, link_caption, text, nick, back_index, kind,
                               room_id);
    }
    void ShowBroadcastText(const std::string& text, int32_t room_id) { display_->ShowBroadcastText(text, room_id); }

    // A room link to another room: (room, cancel).
    std::function<void(int32_t room_id, bool& cancel)> ClickInRoom;

    TLabaDisplay& Display() { return *display_; }
    QSize sizeHint() const override { return {kWidth, kHeight}; }

    QLabel* lblCaption;
    // The background behind the transparent view: white, or the latest
    // loudspeaker's picture, animated and tiled like a page background.
    QWidget* imgBack;
    TKelRoomChatEdit* Editor;
    // The animation shown, or null.
    QMovie* BackMovie() const { return movie_.get(); }

private:
    void SetBackImage(const std::string& path);

    std::unique_ptr<QMovie> movie_;
    std::unique_ptr<TLabaDisplay> display_;
};

} // namespace kel
