#pragma once
// TfrmChatMulti: the window of one stay in a room, 1024 x 738 without a
// system border. It draws what TChatRoom decides: the title bar with the
// room label and the scrolling description, the left column with the four
// user lists, the search box and the account buttons, the middle column
// with the banner and the chat screens, the right column with the three
// public-mic windows and the control bar. Parts of later features (chat
// input, gift bar, control bar, A/V windows, loudspeaker panel) have their
// places here and fill them.
#include <QPointer>
#include <QWidget>

#include <array>
#include <map>
#include <functional>
#include <memory>
#include <string>

#include "features/admin/AdminView.h"
#include "features/chat/ChatSession.h"
#include "features/gifts/GiftView.h"
#include "features/laba/LabaView.h"
#include "features/mic/MicView.h"
#include "features/settings/SettingsView.h"
#include "features/media/VideoRecv.h"
#include "features/primic/PriMicMng.h"
#include "features/primic/PrivateMicView.h"
#include "room/ChatRoom.h"

class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QTabWidget;
class QTextBrowser;
class QToolButton;

namespace kel {

class TLineBuilder;
class TkelChatMng;
class TkelControl;
class TkelGive;
class TfrmGiftInfo;
class TkelRoomMemo;
class TkelChatCFG;
class TSetSkin;
class TSubMenu;
class TUserListView;
class TfrmUserInfo;
class TMicControl;
class TRoomMedia;
class TGiftControl;
class TLabaControl;
class TkelShowLaba;
class TFrmLaba;
class TAdminControl;
class TfrmUserMng;
class TRoomSettings;
class TkelVideoRecv;
class TfrmAudio;
class TPrivateMic;
class TPrivateMicMedia;
struct TOwnUser;

class TfrmChatMulti : public QWidget,
                      private IRoomView,
                      private IMicView,
                      private IChatWindow,
                      private IGiftView,
                      private ILabaView,
                      private IAdminView,
                      private ISettingsView,
                      private IPrivateMicView {
    Q_OBJECT
public:
    // `shared` carries the application's cipher, catalogues, phrase library
    // and emoticons; the window adds the folder, the ports and the locator.
    // `endpoint` defaults to a TPackUdp endpoint of the window's own.
    TfrmChatMulti(ILoop& loop, TkelChatCFG& cfg, TOwnUser& own, TSetSkin* skins, const TRoomContext& shared,
                  QWidget* owner = nullptr, std::unique_ptr<IRoomEndpoint> endpoint = {});
    ~TfrmChatMulti() override;

    // The hall's ten values, in this order.
    void InitRoom(int32_t user_id, const std::string& nick, int16_t user_type, int16_t manager_level,
                  int32_t right_level, int32_t mic_right, const TRoomInfo& room, uint32_t server_ip,
                  int32_t room_ticket, int32_t extra);

    int32_t RoomID() const { return room_->RoomID(); }
    TChatRoom& Room() { return *room_; }
    TMicControl& Mic() { return *mic_; }
    TGiftControl& Gifts() { return *gifts_; }
    TLabaControl& Laba() { return *laba_; }
    // The loudspeaker composing window, open from "小喇叭" until it closes.
    TFrmLaba* LabaWindow() const;
    void OpenLaba();
    TAdminControl& Admin() { return *admin_; }
    // The user management window while it is open, or nullptr.
    TfrmUserMng* UserMngWindow() const;
    TRoomSettings& Settings() { return *settings_; }
    TRoomMedia& Media() { return *media_; }
    TPrivateMic& PrivateMics() { return *primic_; }
    TPrivateMicMedia& PrivateMicMedia() { return *primic_media_; }
    // The floating window of a user (watched, or the own preview), or nullptr.
    TkelVideoRecv* FloatingWindow(int32_t user_id) const;
    // The watcher list window while it is open.
    TfrmPriMicMng* WatcherWindow() const { return primic_mng_; }
    bool ModifyUserInfo(const TUserInfoUserMng& user) { return room_->ModifyUserInfo(user); }
    // The profile window open for a user, or nullptr.
    TfrmUserInfo* UserInfoWindow(int32_t user_id) const;
    TSubMenu& SubMenu() { return *sub_menu_; }
    // Pops the user menu up for a user at a screen position (the lists'
    // right click); false when no menu is due.
    bool PopUserMenu(int32_t user_id, QPoint global, bool exec = true);
    void btnSetSkin(QPoint global);
    QMenu* SkinMenu() const { return skin_menu_; }

    // Form components, by their names.
    QWidget *pnlTop, *bsSkinPanel3, *pnlClient, *BsPnlLeft, *bsPnlMid, *bsPnlRight;
    QLabel *img_Logo, *lblRoom, *lblRoomDir, *imgRoom_L, *imgRoom_M, *imgRoom_R;
    QLabel *imgRoomDir_L, *imgRoomDir_M, *imgRoomDir_R, *imgSearch;
    QToolButton *imgMin, *imgMax, *imgClose, *imgSkin;
    QTabWidget* pageUsers;
    QWidget *bstab_User, *bstab_Manage, *bstab_OrderMic, *bstab_Hide;
    TUserListView *lv_User, *lv_Manager, *lv_MicOrder, *lv_Hide;
    QLineEdit* bsEditSearch;
    TkelShowLaba* kelshwlb1;
    QPushButton *btnUserInfo, *btnPay;
    TkelRoomMemo* kelRoomMemo;
    // The chat area and its two screens.
    TkelChatMng* kelChatMng;
    QTextBrowser *pubScreen, *priScreen;
    TkelGive* kelGive;
    TkelControl* kelControl;
    // The three public mic windows, and their places in the right column
    // (they float on the room window and are put back there).
    std::array<TkelVideoRecv*, 3> FAVWindows{};
    std::array<QWidget*, 3> FAVHomes{};
    // Scrolls the room description in the title bar, on the loop, while
    // there is a description and the window is on the screen.
    std::unique_ptr<TTimer> Timer1;

    // The control panel's audio and video settings: the recording source
    // (1 microphone, 2 accompaniment, 0 mix), the microphone and speaker
    // line volumes (the shared audio settings by default), the audio
    // settings window (the program's, which the hall hands over) and the
    // device wizard.
    std::function<void(int source)> SelectRecordingSource;
    std::function<void(int volume)> SetMicLineVolume, SetSpeakerLineVolume;
    std::function<void()> ShowAudioSettings;
    void OpenAudioSettings();
    TfrmAudio* AudioSettingsWindow() const;
    std::function<void()> StartCalibrator;
    // "个人资料": the own profile dialog, which the hall owns.
    std::function<void()> ShowSelfInfo;
    // A loudspeaker's room link: the hall enters that room.
    std::function<void(int32_t room_id)> EnterRoom;

signals:
    void RoomClosed(int32_t room_id);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildChrome();
    void BuildLeft();
    void BuildMiddle();
    void BuildRight();
    void BuildSkinMenu();
    void LoadPictures();
    void RelayoutChrome();
    void ScrollDescription();
    void UpdateDescriptionScroll();
    void OnCaption(TRoomUserLists::Page page, const std::string& text);
    void ApplyCaptions();
    void btnMaxClick();
    void btnUserInfoClick();
    void btnPayClick();
    void AppendLine(QTextBrowser* screen, const QString& html);
    void InitControl(int16_t user_type, int32_t right_level, const TRoomInfo& room);
    bool EditMicOrder(std::vector<int32_t>& order);
    void WireMicWindow(int slot);
    void PlaceMicWindows();
    void WireSettings();
    void InitPrivateMics();
    bool AskPaidMic(int16_t& gift_id, int16_t& gift_count);

    // IRoomView
    void PrivateHtml(const std::string& html) override;
    void PublicHtml(const std::string& html) override;
    void PrivateSystemLine(int kind, const std::string& prefix, const std::string& text) override;
    void PublicSystemLine(int kind, const std::string& prefix, const std::string& text) override;
    // IChatWindow
    bool HasFocus() const override;
    void FlashWindow() override;
    void ShowMessageBox(const std::string& text) override;
    // IMicView
    void StartPublicMicView(const TPublicMicView& view) override;
    void StopPublicMicView(int slot) override;
    void PublicMicTime(int slot, int32_t remaining_ms) override;
    void ClosePrivateMicView(int32_t user_id) override;
    void PrivateMicChanged(int32_t user_id, const std::string& nick, uint8_t state) override;
    // IPrivateMicView
    void OpenFloatingWindow(const TFloatingMicView& view) override;
    void CloseFloatingWindow(int32_t user_id) override;
    void AskToConfirm(int32_t requester, const std::string& nick) override;
    void AskToPay(int32_t owner, int32_t gift_id, int32_t count, const std::string& text) override;
    void ShowWatchers(const std::vector<TWatcher>& watchers) override;
    void WatchersChanged(const std::vector<TWatcher>& watchers) override;
    void CoinsChanged(int32_t coins) override;
    void EntryLine(const TUserInfoUserMng& user) override;
    void LeaveLine(int32_t user_id, const std::string& nick) override;
    void GiftEventLine(const TGiftEvent& event) override;
    void LuxuryGiftsChanged() override;
    void RoomDescription(const std::string& plain) override;
    // IGiftView
    void ShowCoins(int64_t coins) override;
    void ShowScore(int64_t score) override;
    void BalancesChanged(int64_t coins, int64_t score) override;
    void RechargeLine(const std::string& text, const std::string& link) override;
    void GiftLine(const GiftLineValues& line) override;
    void BroadcastText(const std::string& text, int32_t room_id) override;
    void MessageBox(const std::string& text) override;
    void AddGiftTarget(int32_t user_id, const std::string& nick) override;
    void RemoveGiftTarget(int32_t user_id) override;
    void ShowGiftDetail(bool sent) override;
    void ShowExchange(int64_t score) override;
    void ShowProfile(const TUserProfile& profile) override;
    void UserLeft(int32_t user_id, bool full) override;
    void OwnRecordChanged(const TUserInfoUserMng& user) override;
    void EntryRefused(const std::string& text) override;
    void KeepAliveLost() override;
    // ILabaView
    bool LabaBlocked() const override;
    void ShowLaba(const LabaBroadcast& laba) override;
    void ShowBroadcastText(const std::string& text, int32_t room_id) override;
    void ShowRecharge(const std::string& caption) override;
    void LabaCharged(int32_t coins) override;
    // IAdminView
    bool ConfirmBox(const std::string& text, const std::string& caption) override;
    void StayEnded(const std::string& text) override;
    void ShowUserMng(bool black_pages) override;
    void UserMngChanged() override;
    void UserMngRefused(const std::string& text) override;
    // ISettingsView
    void ShowRoomSettings(const TRoomInfo& room, int32_t user_type, int32_t manager_level) override;
    void RoomInfoApplied(const TRoomInfo& room) override;
    void ShowNoticeWindow() override;
    void NoticeLine(const std::string& text, int32_t poster_id, const std::string& poster_nick) override;
    void PreviewHtml(const std::string& html) override;

    ILoop& loop_;
    TkelChatCFG& cfg_;
    TOwnUser& own_;
    TSetSkin* skins_;
    std::string app_path_;
    // Before room_: answers in flight outlive the room, not the locator.
    std::unique_ptr<THttpIpLocator> locator_;
    // The features are declared before the room: the room tells them it
    // closes when it goes, so they must still be there.
    // The devices and the own sender outlive the mic feature that drives them.
    std::unique_ptr<TRoomMedia> media_;
    std::unique_ptr<TMicControl> mic_;
    std::unique_ptr<TGiftControl> gifts_;
    std::unique_ptr<TLabaControl> laba_;
    std::unique_ptr<TAdminControl> admin_;
    std::unique_ptr<TRoomSettings> settings_;
    // The floating windows' media play into the room media's mix.
    std::unique_ptr<TPrivateMicMedia> primic_media_;
    std::unique_ptr<TPrivateMic> primic_;
    std::unique_ptr<TChatRoom> room_;
    std::unique_ptr<TChatSession> chat_link_;
    std::unique_ptr<TLineBuilder> lines_;
    TSubMenu* sub_menu_ = nullptr;
    // Made on first use and kept.
    QPointer<TfrmGiftInfo> gift_info_;
    QPointer<TfrmAudio> audio_window_;
    QPointer<TFrmLaba> laba_window_;
    // Frees itself when closed; freed before the administration it draws.
    QPointer<TfrmUserMng> user_mng_;
    std::map<int32_t, QPointer<TkelVideoRecv>> floating_;
    QPointer<TfrmPriMicMng> primic_mng_;
    QMenu* skin_menu_ = nullptr;
    bool shown_ = false;
    bool closing_ = false;
    // The lists' tab captions, applied to the tabs once per pump pass.
    std::array<QString, 4> captions_;
    bool captions_pending_ = false;
    int audio_watch_ = 0;
    QPoint drag_from_;
};

} // namespace kel
