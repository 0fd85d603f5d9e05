#pragma once
// TfrmAudio: the audio settings window ("音频设置"), one per program, over
// the shared audio settings. The input mode, the recording sources that
// carry the microphone and the card's own mix, the speech stages of each
// mode (echo cancellation is always on), the speaker and microphone
// volumes with a meter beside each. Every change applies at once (a mode
// or a stage to each room's running microphone, a volume to the mixer);
// "确定" keeps them in audioconfig.ini, "取消" goes back to what the file
// holds. Each room's control panel opens it from its audio menu.
#include <QDialog>

#include <array>
#include <memory>

#include "features/media/SharedAudio.h"
#include "platform/Timer.h"

class QCheckBox;
class QLabel;
class QListWidget;
class QProgressBar;
class QRadioButton;
class QSlider;

namespace kel {

class TfrmAudio : public QDialog {
    Q_OBJECT
public:
    static constexpr uint32_t kMeterMs = 100;

    TfrmAudio(ILoop& loop, TSharedAudio& audio, QWidget* parent = nullptr);
    ~TfrmAudio() override;

    // Shows the window with the settings as they are now.
    void Open();
    // Reads everything the window shows from the settings again.
    void Reload();
    // One step of the meters (their timer's, while the window is shown).
    void RefreshMeters();
    // "确定" and "取消".
    bool Accept();
    void Cancel();

    std::array<QRadioButton*, kAudioInputModes> rbMode{};
    QListWidget *lstMicSources, *lstMixSources;
    QCheckBox *chkEcho, *chkNoise, *chkGain;
    QSlider *trckbr_Spk, *trckbr_Mic;
    QProgressBar *pb_vol, *pb_mic;
    QLabel* lblStatus;

protected:
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;

private:
    void Build();
    void ShowMode();
    void ShowStages();
    void ShowVolume(int line, uint16_t value);
    void SourcesChanged();

    ILoop& loop_;
    TSharedAudio& audio_;
    TTimer meters_;
    int watch_ = 0;
    bool filling_ = false;
};

} // namespace kel
