/*
 * Runs the loudspeaker panel: a caption over a transparent chat view, stacked on a background
 * widget that paints white and tiles the current frame of an animation. TLabaDisplay decides what
 * lines appear. The panel passes its room links out through ClickInRoom, and its background path
 * comes back through OnBackground, which SetBackImage turns into a QMovie owned by the panel. The
 * background widget holds only a raw pointer to that movie, so the pointer is detached before the
 * movie is replaced or destroyed.
 */
#include "features/laba/KelShowLaba.h"

#include <QPainter>
#include <QStackedLayout>
#include <QVBoxLayout>

#include "features/chat/KelRoomChatEdit.h"

namespace kel {

namespace {

// White, with the current frame of an animation tiled over it.
class TLabaBackground : public QWidget {
public:
    explicit TLabaBackground(QWidget* parent) : QWidget(parent) {}
    void SetMovie(QMovie* movie) {
        // Leaving the old movie's signals stops its frame changes from repainting this widget once
        // it is no longer shown.
        if (movie_) movie_->disconnect(this);
        movie_ = movie;
        // Each new frame asks for a repaint, and paintEvent then tiles the movie's current pixmap.
        if (movie_) connect(movie_, &QMovie::frameChanged, this, [this] { update(); });
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        // White comes first, so an empty or transparent frame still leaves a white page.
        p.fillRect(rect(), Qt::white);
        if (!movie_) return;
        const QPixmap frame = movie_->currentPixmap();
        if (!frame.isNull()) p.drawTiledPixmap(rect(), frame);
    }

private:
    QMovie* movie_ = nullptr;
};

} // namespace

TkelShowLaba::TkelShowLaba(QWidget* parent) : QWidget(parent) {
    setObjectName("TkelShowLaba");
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    lblCaption = new QLabel("小喇叭", this);
    lblCaption->setObjectName("lblLabaCaption");
    lblCaption->setFixedHeight(20);
    lblCaption->setContentsMargins(4, 0, 4, 0);
    lblCaption->setAttribute(Qt::WA_StyledBackground);
    v->addWidget(lblCaption);
    auto* screen = new QWidget(this);
    auto* stack = new QStackedLayout(screen);
    // StackAll keeps the background and the view both visible, one over the other, and raise puts
    // the transparent view on top.
    stack->setStackingMode(QStackedLayout::StackAll);
    imgBack = new TLabaBackground(screen);
    imgBack->setObjectName("imgLabaBack");
    Editor = new TKelRoomChatEdit(screen);
    Editor->setObjectName("LabaScreen");
    Editor->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Editor->SetTransparent(true);
    stack->addWidget(imgBack);
    stack->addWidget(Editor);
    Editor->raise();
    v->addWidget(screen, 1);
    display_ = std::make_unique<TLabaDisplay>(*Editor);
    display_->OnBackground = [this](const std::string& path) { SetBackImage(path); };
    // The panel's ClickInRoom is looked up at click time, so the owner may set it after
    // construction.
    display_->ClickInRoom = [this](int32_t room, bool& cancel) {
        if (ClickInRoom) ClickInRoom(room, cancel);
    };
    // Each link in the view goes to the display, which reacts only to room links.
    Editor->OnLink = [this](const std::string& href, QPoint) { display_->LinkClicked(href); };
    resize(kWidth, kHeight);
}

TkelShowLaba::~TkelShowLaba() {
    // The editor goes with the widgets; the display must not reach it then,
    // and the background lets go of the animation before that goes.
    display_->OnBackground = nullptr;
    static_cast<TLabaBackground*>(imgBack)->SetMovie(nullptr);
}

void TkelShowLaba::SetBackImage(const std::string& path) {
    auto* back = static_cast<TLabaBackground*>(imgBack);
    // The background lets go of the old movie before the movie is freed, so it never paints from a
    // freed object.
    back->SetMovie(nullptr);
    movie_.reset();
    // An empty path or a picture QMovie cannot read leaves the plain white background.
    if (path.empty()) return;
    auto movie = std::make_unique<QMovie>(QString::fromStdString(path));
    if (!movie->isValid()) return;
    movie_ = std::move(movie);
    back->SetMovie(movie_.get());
    movie_->start();
}

void TkelShowLaba::SetupPanel(int32_t room_id, const std::string& resource_path, const std::string& currency,
                              const std::string& back_image) {
    Editor->SetResourcePath(resource_path);
    // The display's SetupPanel sets the background, which comes back through OnBackground, so
    // back_image shows at once.
    display_->SetupPanel(room_id, resource_path, currency, back_image);
}

} // namespace kel
