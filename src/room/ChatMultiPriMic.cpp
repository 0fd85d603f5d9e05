// The room window's private mic parts: the floating A/V windows over the
// chat, the owner's confirmation dialog, the watcher list window, the paid
// mic's condition dialog and price question. Dialogs that outlive a moment
// answer only while the window lives, and a floating window closed by its
// own button is freed once that click has returned.
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <cstdint>
#include <tuple>

#include "config/ChatCFG.h"
#include "features/gifts/GiftControl.h"
#include "features/media/RoomMedia.h"
#include "features/media/VideoRecv.h"
#include "features/mic/KelControl.h"
#include "features/mic/MicControl.h"
#include "features/primic/FeeMicGift.h"
#include "features/primic/PriMicMng.h"
#include "features/primic/PrivateMic.h"
#include "features/primic/PrivateMicMedia.h"
#include "features/primic/ReqVideo.h"
#include "features/chat/KelRoomMemo.h"
#include "room/ChatMulti.h"
#include "ui/SkinMessage.h"

namespace kel {

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

} // namespace

void TfrmChatMulti::InitPrivateMics() {
    primic_media_ = std::make_unique<TPrivateMicMedia>(loop_, *media_);
    primic_ = std::make_unique<TPrivateMic>(*room_, static_cast<IPrivateMicView&>(*this), *mic_);
    room_->AddFeature(*primic_);
    gifts_->PrivateMics = primic_.get();
    mic_->AskPaidMic = [this](int16_t& gift, int16_t& count) { return AskPaidMic(gift, count); };
}

void TfrmChatMulti::ClosePrivateMicView(int32_t user_id) { primic_->ClosePrivateMicWindow(user_id); }

void TfrmChatMulti::PrivateMicChanged(int32_t user_id, const std::string& nick, uint8_t state) {
    primic_->MicChanged(user_id, nick, state);
}

TkelVideoRecv* TfrmChatMulti::FloatingWindow(int32_t user_id) const {
    auto it = floating_.find(user_id);
    return it == floating_.end() ? nullptr : it->second.data();
}

void TfrmChatMulti::OpenFloatingWindow(const TFloatingMicView& v) {
    CloseFloatingWindow(v.UserID);
    TkelAVRecv& av = primic_media_->Open(v);
    auto* w = new TkelVideoRecv(av, app_path_ + "Picture/", v.Mode, this);
    w->setObjectName(QString("Floating%1").arg(v.UserID));
    const QSize size = TkelVideoRecv::WindowSizeFor(TkelVideoRecv::VideoSizeFor(176));
    w->resize(size);
    // Over the chat, each one 20 pixels right of and below the one before.
    const QPoint mid = bsPnlMid->mapTo(this, QPoint(0, 0));
    const QPoint memo = kelRoomMemo->mapTo(this, QPoint(0, 0));
    const TPlace at = CascadePlace({mid.x(), memo.y()}, v.Cascade, size.width(), size.height(), width(), height());
    w->move(at.Left, at.Top);
    w->SetHome(w->geometry());
    const int32_t user = v.UserID;
    w->OnCloseVideo = [this, user](int32_t, const std::string&) { primic_->FloatingWindowClosed(user); };
    w->OnPopupMenu = [this](int32_t id, bool& chat_forbidden, bool& in_mic) {
        std::tie(in_mic, chat_forbidden) = mic_->QueryMicMenu(id);
    };
    auto menu = [this](SubMenuEnum item) {
        return [this, item](int32_t id, const std::string&) { room_->OnPopEnvent(id, item); };
    };
    w->OnSelectUser = menu(SubMenuEnum::selectUse);
    w->OnSelectGive = menu(SubMenuEnum::selectGive);
    w->OnDispInfo = menu(SubMenuEnum::dispInfo);
    w->OnForbid = menu(SubMenuEnum::ForbidChatMenu);
    w->OnDropUser = menu(SubMenuEnum::smeDropUser);
    // The switches act on this window only; nothing is remembered.
    w->OnAudioSwitch = [this, user](int32_t, bool on, int) {
        if (TkelAVRecv* a = primic_media_->Window(user)) a->SetAudio(on);
    };
    w->OnVideoSwitch = [this, user](int32_t, bool on, int) {
        if (TkelAVRecv* a = primic_media_->Window(user)) a->SetVideo(on);
    };
    // The window was made after the start: it shows what the start told.
    w->ViewStarted(av.Shown());
    floating_[user] = w;
    w->show();
    w->raise();
}

void TfrmChatMulti::CloseFloatingWindow(int32_t user_id) {
    auto it = floating_.find(user_id);
    QPointer<TkelVideoRecv> w = it == floating_.end() ? nullptr : it->second;
    if (it != floating_.end()) floating_.erase(it);
    primic_media_->Close(user_id);
    if (!w) return;
    // This may run inside the window's own close click: it is hidden now
    // and freed once the click has returned.
    w->OnCloseVideo = nullptr;
    w->hide();
    w->deleteLater();
}

void TfrmChatMulti::AskToConfirm(int32_t requester, const std::string& nick) {
    auto* d = new TfrmReqVideo(requester, nick, this);
    d->SetReceiver(this, [this](int32_t id, const std::string& n, bool accepted) {
        if (!closing_) primic_->SendVideoLinkAnswer(id, n, accepted);
    });
    d->show();
    d->raise();
}

void TfrmChatMulti::AskToPay(int32_t owner, int32_t gift_id, int32_t count, const std::string& text) {
    // Asked once the message's handler has returned; the answer goes only
    // to a window that is still open.
    QPointer<TfrmChatMulti> self(this);
    QTimer::singleShot(0, this, [self, owner, gift_id, count, t = Q(text)] {
        const bool ok = TSkinMessage::Confirm(self, t, "查看密麦");
        if (ok && self && !self->closing_) self->primic_->SendPaidMicGift(owner, gift_id, count);
    });
}

void TfrmChatMulti::ShowWatchers(const std::vector<TWatcher>& watchers) {
    if (!primic_mng_) {
        // No owner window: the list stays on the desktop on its own.
        primic_mng_ = new TfrmPriMicMng();
        primic_mng_->SetReceiver(this, [this](int32_t viewer) {
            if (!closing_) primic_->SendForbidViewer(viewer);
        });
    }
    primic_mng_->SetWatchers(watchers);
    primic_mng_->show();
    primic_mng_->raise();
}

void TfrmChatMulti::WatchersChanged(const std::vector<TWatcher>& watchers) {
    if (primic_mng_) primic_mng_->SetWatchers(watchers);
}

void TfrmChatMulti::CoinsChanged(int32_t coins) { gifts_->SetBalances(coins, gifts_->Score()); }

bool TfrmChatMulti::AskPaidMic(int16_t& gift_id, int16_t& gift_count) {
    TfrmFeeMicGift dialog(room_->Context().Gifts, app_path_ + "Picture/kelGive/", this);
    if (dialog.exec() != QDialog::Accepted) return false;
    gift_id = static_cast<int16_t>(std::clamp<int32_t>(dialog.GiftID(), 0, INT16_MAX));
    gift_count = static_cast<int16_t>(dialog.GiftCount());
    return true;
}

} // namespace kel
