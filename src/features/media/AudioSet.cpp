/*
 * Implements the audio settings window. Build creates the widgets and connects each to an
 * immediate change on the shared audio; Reload and the Show methods write the settings back into
 * the widgets with `filling_` set, so those writes are not taken for user changes. The shared
 * audio's watch calls ShowMode and ShowVolume when another place changes the mode or a volume. The
 * meter timer runs only while the window is shown. Accept saves the file; Cancel reloads it and
 * selects the mode again.
 */
#include "features/media/AudioSet.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QVBoxLayout>

#include <algorithm>

namespace kel {

namespace {

QString U(const char* s) { return QString::fromUtf8(s); }
QString Q(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<int>(s.size())); }

// What the card offers and what the file names (a source of another card
// or driver stays listed, so that saving does not lose it), each once.
void FillSources(QListWidget* list, const std::vector<std::string>& offered, const std::vector<std::string>& chosen) {
    // Offered {A, B} and chosen {C, A} give A checked, B unchecked, C checked: offered order
    // first, then chosen names the card does not offer.
    list->clear();
    std::vector<std::string> names = offered;
    for (const auto& n : chosen)
        if (std::find(names.begin(), names.end(), n) == names.end()) names.push_back(n);
    for (const auto& n : names) {
        auto* item = new QListWidgetItem(QString::fromStdString(n), list);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        const bool on = std::find(chosen.begin(), chosen.end(), n) != chosen.end();
        item->setCheckState(on ? Qt::Checked : Qt::Unchecked);
    }
}

// The checked names in list order; this is what is stored as the new source list.
std::vector<std::string> Checked(const QListWidget* list) {
    std::vector<std::string> out;
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->checkState() == Qt::Checked) out.push_back(list->item(i)->text().toStdString());
    return out;
}

QSlider* VolumeSlider(QWidget* parent, const char* name) {
    auto* s = new QSlider(Qt::Horizontal, parent);
    s->setObjectName(name);
    // The full 16-bit range of a line volume, so a value passes to SetLineVolume as uint16_t
    // without loss; a single step of 655 is about 1% of it and a page of 6554 about 10%.
    s->setRange(0, 65535);
    s->setTickInterval(2000);
    s->setTickPosition(QSlider::TicksBelow);
    s->setSingleStep(655);
    s->setPageStep(6554);
    return s;
}

QProgressBar* Meter(QWidget* parent, const char* name) {
    auto* p = new QProgressBar(parent);
    p->setObjectName(name);
    // Levels are shown as a percentage, 0..100.
    p->setRange(0, 100);
    p->setValue(0);
    p->setTextVisible(false);
    p->setFixedSize(257, 6);
    return p;
}

} // namespace

TfrmAudio::TfrmAudio(ILoop& loop, TSharedAudio& audio, QWidget* parent)
    : QDialog(parent), loop_(loop), audio_(audio), meters_(loop, kMeterMs) {
    setObjectName("TfrmAudio");
    setWindowTitle(U("音频设置"));
    Build();
    // The meters stay off until showEvent, so no level is polled while hidden.
    meters_.SetEnabled(false);
    meters_.OnTimer = [this](TTimer&) { RefreshMeters(); };
    // `watch_` is the token handed back to Unwatch in the destructor, so no callback reaches a
    // destroyed window.
    watch_ = audio_.Watch({[this](TAudioInputMode) { ShowMode(); },
                           [this](int line, uint16_t value) { ShowVolume(line, value); }});
    Reload();
}

TfrmAudio::~TfrmAudio() { audio_.Unwatch(watch_); }

void TfrmAudio::Build() {
    auto* v = new QVBoxLayout(this);

    auto* modes = new QGroupBox(U("输入模式"), this);
    modes->setObjectName("gbMode");
    auto* ml = new QHBoxLayout(modes);
    // In the order of the control panel's menu.
    const TAudioInputMode order[] = {TAudioInputMode::Microphone, TAudioInputMode::Accompaniment,
                                     TAudioInputMode::Mix};
    for (TAudioInputMode m : order) {
        auto* r = new QRadioButton(Q(InputModeCaption(m)), modes);
        r->setObjectName(QString("rbMode%1").arg(static_cast<int>(m)));
        // Indexed by the mode's value; Reload and ShowMode look the button up the same way.
        rbMode[static_cast<size_t>(m)] = r;
        ml->addWidget(r);
        connect(r, &QRadioButton::toggled, this, [this, m](bool on) {
            // Only the button being turned on acts; the one turned off also sends toggled, with
            // false.
            if (on && !filling_) audio_.SelectAudioInput(static_cast<int>(m));
        });
    }
    v->addWidget(modes);

    auto* sources = new QGroupBox(U("录音来源"), this);
    sources->setObjectName("gbSources");
    auto* sl = new QGridLayout(sources);
    sl->addWidget(new QLabel(U("麦克风:"), sources), 0, 0, Qt::AlignBottom);
    sl->addWidget(new QLabel(U("混音/伴奏:"), sources), 0, 1, Qt::AlignBottom);
    lstMicSources = new QListWidget(sources);
    lstMicSources->setObjectName("lstMicSources");
    lstMixSources = new QListWidget(sources);
    lstMixSources->setObjectName("lstMixSources");
    for (QListWidget* l : {lstMicSources, lstMixSources}) {
        l->setFixedHeight(72);
        // itemChanged also fires while FillSources adds checked items, which SourcesChanged
        // ignores through `filling_`.
        connect(l, &QListWidget::itemChanged, this, [this] { SourcesChanged(); });
    }
    sl->addWidget(lstMicSources, 1, 0);
    sl->addWidget(lstMixSources, 1, 1);
    v->addWidget(sources);

    auto* stages = new QGroupBox(U("声音处理 (当前模式)"), this);
    stages->setObjectName("gbStages");
    auto* pl = new QHBoxLayout(stages);
    chkEcho = new QCheckBox(U("回声消除"), stages);
    chkEcho->setObjectName("chkEcho");
    chkEcho->setChecked(true);
    chkEcho->setEnabled(false);  // always on: loudspeakers must not send the room back
    chkNoise = new QCheckBox(U("噪音抑制"), stages);
    chkNoise->setObjectName("chkNoise");
    chkGain = new QCheckBox(U("自动增益"), stages);
    chkGain->setObjectName("chkGain");
    pl->addWidget(chkEcho);
    pl->addWidget(chkNoise);
    pl->addWidget(chkGain);
    connect(chkNoise, &QCheckBox::toggled, this, [this](bool on) {
        // The stage changes only for the mode in use, since each mode keeps its own stages.
        if (!filling_) audio_.Settings().SetNoiseSuppression(audio_.Settings().InputMode(), on);
    });
    connect(chkGain, &QCheckBox::toggled, this, [this](bool on) {
        if (!filling_) audio_.Settings().SetGainControl(audio_.Settings().InputMode(), on);
    });
    v->addWidget(stages);

    auto* volumes = new QGroupBox(U("音量"), this);
    volumes->setObjectName("gbVolumes");
    auto* vl = new QGridLayout(volumes);
    trckbr_Spk = VolumeSlider(volumes, "trckbr_Spk");
    trckbr_Mic = VolumeSlider(volumes, "trckbr_Mic");
    pb_vol = Meter(volumes, "pb_vol");
    pb_mic = Meter(volumes, "pb_mic");
    vl->addWidget(new QLabel(U("扬声器音量:"), volumes), 0, 0);
    vl->addWidget(trckbr_Spk, 0, 1);
    vl->addWidget(pb_vol, 1, 1);
    vl->addWidget(new QLabel(U("麦克风音量:"), volumes), 2, 0);
    vl->addWidget(trckbr_Mic, 2, 1);
    vl->addWidget(pb_mic, 3, 1);
    connect(trckbr_Spk, &QSlider::valueChanged, this, [this](int value) {
        if (!filling_) audio_.SetLineVolume(TAudioSettings::kSpeakers, static_cast<uint16_t>(value));
    });
    connect(trckbr_Mic, &QSlider::valueChanged, this, [this](int value) {
        if (!filling_) audio_.SetLineVolume(TAudioSettings::kMicrophone, static_cast<uint16_t>(value));
    });
    v->addWidget(volumes);

    lblStatus = new QLabel(this);
    lblStatus->setObjectName("lblStatus");
    lblStatus->setWordWrap(true);
    v->addWidget(lblStatus);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* ok = new QPushButton(U("确定"), this);
    ok->setObjectName("btnOK");
    auto* cancel = new QPushButton(U("取消"), this);
    cancel->setObjectName("btnCancel");
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    v->addLayout(buttons);
    connect(ok, &QPushButton::clicked, this, [this] {
        // A failed save keeps the window open with the file name in the status line.
        if (Accept()) hide();
    });
    connect(cancel, &QPushButton::clicked, this, [this] {
        // The window is hidden after Cancel without reloading its widgets; Open reloads them
        // before the next show.
        Cancel();
        hide();
    });
}

void TfrmAudio::Open() {
    Reload();
    show();
    raise();
    activateWindow();
}

void TfrmAudio::Reload() {
    // Every setValue and setChecked below fires the widgets' signals; `filling_` keeps those from
    // writing the values back.
    filling_ = true;
    TAudioSettings& s = audio_.Settings();
    rbMode[static_cast<size_t>(s.InputMode())]->setChecked(true);
    const std::vector<std::string> offered = s.AvailableSources();
    FillSources(lstMicSources, offered, s.MicSources());
    FillSources(lstMixSources, offered, s.MixSources());
    // An empty offer means the card has no source choice; the lists then show only the names from
    // the file.
    lblStatus->setText(offered.empty() ? U("声卡不提供录音来源的选择。") : QString());
    ShowStages();
    trckbr_Spk->setValue(s.GetLineVolume(TAudioSettings::kSpeakers));
    trckbr_Mic->setValue(s.GetLineVolume(TAudioSettings::kMicrophone));
    filling_ = false;
}

void TfrmAudio::ShowMode() {
    // The old flag is restored rather than cleared, so a call during Reload leaves Reload's guard
    // in place.
    const bool was = filling_;
    filling_ = true;
    rbMode[static_cast<size_t>(audio_.Settings().InputMode())]->setChecked(true);
    filling_ = was;
    ShowStages();
}

void TfrmAudio::ShowStages() {
    const bool was = filling_;
    // The checkboxes show the stages of whichever mode the settings now hold.
    filling_ = true;
    const TAudioProcessing p = audio_.Settings().Processing();
    chkNoise->setChecked(p.noise_suppression);
    chkGain->setChecked(p.gain_control);
    filling_ = was;
}

void TfrmAudio::ShowVolume(int line, uint16_t value) {
    // Any other line has no slider and is ignored.
    QSlider* s = line == TAudioSettings::kSpeakers ? trckbr_Spk : line == TAudioSettings::kMicrophone ? trckbr_Mic : nullptr;
    // A slider in the user's hand is not pulled back to a value it passed.
    if (!s || s->isSliderDown()) return;
    const bool was = filling_;
    filling_ = true;
    s->setValue(value);
    filling_ = was;
}

void TfrmAudio::SourcesChanged() {
    if (filling_) return;
    TAudioSettings& s = audio_.Settings();
    s.SetMicSources(Checked(lstMicSources));
    s.SetMixSources(Checked(lstMixSources));
    // The current mode takes the new lists at once.
    audio_.SelectAudioInput(static_cast<int>(s.InputMode()));
}

void TfrmAudio::RefreshMeters() {
    pb_mic->setValue(audio_.MicrophoneLevel());
    // Polled every kMeterMs while the window is shown.
    pb_vol->setValue(audio_.SpeakerLevel());
}

bool TfrmAudio::Accept() {
    const bool ok = audio_.Settings().Save();
    if (!ok) lblStatus->setText(U("无法保存 ") + QString::fromStdString(audio_.Settings().FileName()));
    return ok;
}

void TfrmAudio::Cancel() {
    TAudioSettings& s = audio_.Settings();
    // Loading alone changes only the settings; selecting the input again makes the running
    // microphone take the file's mode and sources.
    s.Load();
    audio_.SelectAudioInput(static_cast<int>(s.InputMode()));
}

void TfrmAudio::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    // Meters run only while the window is visible.
    meters_.SetEnabled(true);
}

void TfrmAudio::hideEvent(QHideEvent* e) {
    meters_.SetEnabled(false);
    // Zeroed so the next show does not start from stale levels.
    pb_mic->setValue(0);
    pb_vol->setValue(0);
    QDialog::hideEvent(e);
}

} // namespace kel
