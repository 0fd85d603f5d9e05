// The room window's mic parts: the control panel's events, the public mic
// windows with their menus and switches, and the queue order dialog.
#include <QLabel>

#include <tuple>

#include "config/ChatCFG.h"
#include "foundation/kelDebug.h"
#include "platform/StartProgram.h"
#include "room/ChatMulti.h"
#include "features/admin/AdminControl.h"
#include "features/mic/KelControl.h"
#include "features/mic/MicControl.h"
#include "features/mic/SetMicOrder.h"
#include "features/media/AudioSet.h"
#include "features/primic/PrivateMic.h"
#include "features/media/RoomMedia.h"
#include "features/media/VideoRecv.h"

namespace kel {

void TfrmChatMulti::InitControl(int16_t user_type, int32_t right_level, const TRoomInfo& room) {
    kelControl->InitPanel(room_->MyUserID(), user_type, app_path_ + "Picture/kelControl/", room_->MyNick(),
                          room.RoomKind, room_->MicRight(), right_level);
    TMicControl& mic = *mic_;
    mic.MediaTicket = cfg_.MediaTicket;
    mic.EditMicOrder = [this](std::vector<int32_t>& order) { return EditMicOrder(order); };
    kelControl->OnReqMic = [this](TkelControl&, int32_t, const std::string&, uint8_t state) {
        mic_->ReqMic(state);
    };
    kelControl->OnEnableAudio = [this](TkelControl&, bool on) { mic_->EnableAudio(on); };
    // The audio settings the program shares: the menu shows the current
    // input mode and the sliders the mixer's volumes, and follow them when
    // they change elsewhere (another room, the settings window, another
    // program).
    TSharedAudio& audio = media_->Shared();
    SelectRecordingSource = [&audio](int s) { audio.SelectAudioInput(s); };
    SetMicLineVolume = [&audio](int v) { audio.SetLineVolume(TAudioSettings::kMicrophone, static_cast<uint16_t>(v)); };
    SetSpeakerLineVolume = [&audio](int v) { audio.SetLineVolume(TAudioSettings::kSpeakers, static_cast<uint16_t>(v)); };
    kelControl->SetAudioSource(static_cast<int>(audio.Settings().InputMode()));
    kelControl->SetMicVolume(audio.Settings().GetLineVolume(TAudioSettings::kMicrophone));
    kelControl->SetMasterVolume(audio.Settings().GetLineVolume(TAudioSettings::kSpeakers));
    if (audio_watch_) audio.Unwatch(audio_watch_);
    audio_watch_ = audio.Watch({[this](TAudioInputMode m) { kelControl->SetAudioSource(static_cast<int>(m)); },
                                [this](int line, uint16_t v) {
                                    if (line == TAudioSettings::kMicrophone) kelControl->SetMicVolume(v);
                                    if (line == TAudioSettings::kSpeakers) kelControl->SetMasterVolume(v);
                                }});
    kelControl->OnAudioSettings = [this](TkelControl&, int32_t, const std::string&) { OpenAudioSettings(); };
    kelControl->OnMySelfMic = [this](TkelControl&, int32_t, const std::string&) { primic_->MyVideoMng(); };
    auto source = [this](int s) {
        return [this, s](TkelControl&, int32_t, const std::string&) {
            if (SelectRecordingSource) SelectRecordingSource(s);
        };
    };
    kelControl->OnSendAV = source(1);
    kelControl->OnPlayVideo = source(2);
    kelControl->OnPlayAudio = source(0);
    kelControl->OnVolumeSend = [this](TkelControl&, int v) {
        if (SetMicLineVolume) SetMicLineVolume(v);
    };
    kelControl->OnVolumeRece = [this](TkelControl&, int v) {
        if (SetSpeakerLineVolume) SetSpeakerLineVolume(v);
    };
    kelControl->OnUserMng = [this](TkelControl&, int32_t, const std::string&) { admin_->OpenUserMng(); };
    kelControl->OnSetAV = [this](TkelControl&, int32_t, const std::string&) {
        if (StartCalibrator) StartCalibrator();
    };
    // The wizard beside the client, in the application folder (it keeps its
    // choices in ./AVSet.ini there), not waited for.
    StartCalibrator = [this] {
        std::string error;
        if (!StartProgram("Calibrator", error, app_path_)) Log("视频设置: " + error);
    };
}

TfrmAudio* TfrmChatMulti::AudioSettingsWindow() const { return audio_window_; }

void TfrmChatMulti::OpenAudioSettings() {
    if (ShowAudioSettings) {
        ShowAudioSettings();
        return;
    }
    // No program-wide window handed over: one of the room's own.
    if (!audio_window_) audio_window_ = new TfrmAudio(loop_, media_->Shared(), this);
    audio_window_->setWindowFlag(Qt::Window);
    audio_window_->Open();
}

bool TfrmChatMulti::EditMicOrder(std::vector<int32_t>& order) {
    std::vector<TUserInfoUserMng> queued;
    for (int32_t id : order)
        if (const TUserInfoUserMng* u = room_->Directory().FindUser(id)) queued.push_back(*u);
    TFormSetMicOrder dialog(queued, this);
    if (dialog.exec() != 1) return false;
    order = dialog.GetOrder();
    return true;
}

void TfrmChatMulti::WireMicWindow(int slot) {
    TkelVideoRecv& w = *FAVWindows[static_cast<size_t>(slot)];
    w.OnPopupMenu = [this](int32_t user, bool& chat_forbidden, bool& in_mic) {
        std::tie(in_mic, chat_forbidden) = mic_->QueryMicMenu(user);
    };
    auto menu = [this](SubMenuEnum item) {
        return [this, item](int32_t user, const std::string&) { room_->OnPopEnvent(user, item); };
    };
    w.OnSelectUser = menu(SubMenuEnum::selectUse);
    w.OnSelectGive = menu(SubMenuEnum::selectGive);
    w.OnDispInfo = menu(SubMenuEnum::dispInfo);
    w.OnCancelMic = menu(SubMenuEnum::AddCancelMic);
    w.OnAddMicTime = menu(SubMenuEnum::AddMicTime);
    w.OnForbid = menu(SubMenuEnum::ForbidChatMenu);
    w.OnDropUser = menu(SubMenuEnum::smeDropUser);
    // The switches are remembered for the slot and applied to its stream.
    w.OnAudioSwitch = [this, slot](int32_t, bool on, int) {
        mic_->AudioOn[static_cast<size_t>(slot)] = on;
        media_->Window(slot).SetAudio(on);
    };
    // The own window's video switch starts and stops the own camera; it
    // is not remembered for the slot, whose next holder is somebody else.
    w.OnVideoSwitch = [this, slot](int32_t, bool on, int) {
        if (!media_->IsOwnSlot(slot)) mic_->VideoOn[static_cast<size_t>(slot)] = on;
        media_->SwitchVideo(slot, on);
    };
    w.OnHomeVideo = [&w](int32_t, const std::string&) { w.GoHome(); };
}

void TfrmChatMulti::StartPublicMicView(const TPublicMicView& v) { media_->StartPublicMicView(v); }

void TfrmChatMulti::StopPublicMicView(int slot) { media_->StopPublicMicView(slot); }

void TfrmChatMulti::PublicMicTime(int slot, int32_t remaining_ms) { media_->PublicMicTime(slot, remaining_ms); }

} // namespace kel
