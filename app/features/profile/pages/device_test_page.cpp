/*
 * Lets the user try out camera, microphone and speaker on one page and stores the chosen devices.
 * Its outside services come in through an Environment, several of whose members may be empty and
 * are tested before use. Event handlers change the state (flags, errors, tracks, device lists) and
 * then call refresh(), which redraws the controls from it. The slow work runs in coroutines that
 * check a guarded pointer after waiting, because the page can be closed meanwhile. A busy flag
 * keeps the camera and microphone buttons from starting a second operation during the first.
 */
#include "features/profile/pages/device_test_page.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>
#include <exception>

#include "core/i18n/i18n.h"
#include "core/settings/device_settings.h"
#include "core/settings/windows_audio_devices.h"
#include "engine/media/local_audio_track.h"
#include "engine/media/local_video_track.h"
#include "engine/media/media_engine.h"
#include "engine/media/media_error.h"
#include "engine/media/video_view.h"
#include "features/profile/pages/page_back.h"
#include "features/profile/services/mic_level_meter.h"
#include "features/profile/services/speaker_tone_player.h"
#include "features/profile/widgets/settings_card.h"
#include "features/profile/widgets/settings_page_frame.h"
#include "shared/widgets/plain_label.h"

namespace app {

namespace {

using engine::media::MediaDevice;

constexpr int kSectionTitleSize = 16;
constexpr int kSmallSize = 12;
// Levels are multiplied by this for the progress bar, so a level of 0.37 shows as 37 out of 100.
constexpr int kLevelSteps = 100;
// Object names given to the children of an error tip; refresh() and the settings button getters
// find them by these names.
constexpr auto kTipMessage = "tipMessage";
constexpr auto kTipSettings = "tipSettings";

QString t(const char* key, const QVariantList& args = {}) {
    return app::tr(QLatin1String(key), args);
}

QString rgb(QRgb c) {
    return QColor::fromRgba(c).name();
}

// Rethrowing is how the type behind an exception_ptr can be reached. MediaError is tried first so
// that its own message is used rather than what(). The pointer must not be null; callers pass it
// from within a catch block or after testing it.
QString errorText(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const engine::media::MediaError& e) {
        return e.message();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

QLabel* sectionTitle(const QString& text, QWidget* parent) {
    auto* label = new PlainLabel(text, parent);
    QFont f = label->font();
    f.setPixelSize(kSectionTitleSize);
    f.setWeight(QFont::DemiBold);
    label->setFont(f);
    return label;
}

QVBoxLayout* cardColumn(SettingsCard* card) {
    auto* column = card->rows();
    column->setContentsMargins(16, 14, 16, 14);
    column->setSpacing(10);
    return column;
}

// An empty selection is the system default.
std::optional<QString> chosen(const QComboBox* box) {
    // The default entry carries an empty id, and a box without a current entry yields an empty
    // string as well, so both end up as no choice.
    const QString id = box->currentData().toString();
    if (id.isEmpty()) return std::nullopt;
    return id;
}

}  // namespace

// Wires the page to the real services. The engine, the endpoint list and the meter are functions,
// so they are fetched when needed and not here; the event source and the settings are plain
// pointers to shared instances that the page does not own.
DeviceTestPage::Environment DeviceTestPage::systemEnvironment() {
    Environment env;
    env.media = [] { return engine::media::MediaEngine::instance(); };
    env.hostEndpoints = []() -> QCoro::Task<std::vector<WasapiDevice>> {
        co_return co_await WindowsAudioDevices::instance().enumerateDevices();
    };
    env.hostEvents = &WindowsAudioDevices::instance();
    env.settings = &DeviceSettings::instance();
    env.soundSettings = SoundSettingsLauncher::system();
    env.makeMeter = [] { return std::make_unique<MicLevelMeter>(); };
    return env;
}

DeviceTestPage::DeviceTestPage(Environment env, QWidget* parent)
    : QWidget(parent), env_(std::move(env)) {
    setObjectName(QStringLiteral("DeviceTestPage"));
    // Reads env_ and not the parameter, which has been moved from by now.
    tone_ = std::make_unique<SpeakerTonePlayer>(env_.tonePath);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // The page is taller than many windows: it scrolls as a whole.
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    frame_ = new SettingsPageFrame(scroll);
    frame_->setTitle(t("profile.deviceTest"));
    connect(frame_, &SettingsPageFrame::backTapped, this, &DeviceTestPage::close);
    bindEscapeToBack(this, [this] { close(); });
    scroll->setWidget(frame_);
    outer->addWidget(scroll);

    // The build methods create the boxes and buttons that the tab order and refresh() use further
    // down, so they have to run first.
    frame_->addContent(sectionTitle(t("deviceTest.camera"), this));
    frame_->addContent(buildCameraSection());
    frame_->addContent(sectionTitle(t("deviceTest.mic"), this));
    frame_->addContent(buildMicSection());
    frame_->addContent(sectionTitle(t("deviceTest.speaker"), this));
    frame_->addContent(buildSpeakerSection());
    auto* info = new PlainLabel(QStringLiteral("ⓘ  ") + t("deviceTest.privacyTip"), this);
    info->setWordWrap(true);
    info->setStyleSheet(QStringLiteral("color:#606266;background:#F4F6FA;border-radius:8px;"
                                       "padding:10px;"));
    frame_->addContent(info);

    // The notice is in no layout; it floats over the page, and showNotice() sets its size and
    // position.
    notice_ = new PlainLabel(this);
    notice_->setAlignment(Qt::AlignCenter);
    notice_->hide();

    setTabOrder(cameraBox_, cameraButton_);
    setTabOrder(cameraButton_, micBox_);
    setTabOrder(micBox_, micButton_);
    setTabOrder(micButton_, speakerBox_);
    setTabOrder(speakerBox_, toneButton_);
    // Gives each control its text and state before the devices are known. The device lists are
    // still empty, so the three boxes start out disabled.
    refresh();

    QPointer<DeviceTestPage> self(this);
    // The load continues in the background and calls refresh() itself when it is done.
    loadDevices();
    if (auto media = env_.media ? env_.media() : nullptr)
        connect(media.get(), &engine::media::MediaEngine::devicesChanged, this,
                [this] { loadDevices(); });
    if (env_.hostEvents) {
        env_.hostEvents->startListening();
        connect(env_.hostEvents, &WindowsAudioDevices::onDeviceChange, this,
                [this] { loadDevices(); });
    }
    QTimer::singleShot(0, this, [this] { cameraBox_->setFocus(); });
}

// A coroutine that is waiting at this moment finds its guarded pointer null when it resumes. If it
// was waiting for a new track, it stops that track itself, since the page never received it.
DeviceTestPage::~DeviceTestPage() {
    // Leaving the page stops both tests; the tracks finish stopping on their own.
    if (meter_) meter_->stop();
    if (cameraTrack_) cameraTrack_->stop();
    if (micTrack_) micTrack_->stop();
}

QWidget* DeviceTestPage::buildCameraSection() {
    auto* card = new SettingsCard(this);
    auto* column = cardColumn(card);
    cameraBox_ = new QComboBox(card);
    column->addWidget(cameraBox_);
    // activated reports choices by the user, not changes made by code. The filling_ test adds a
    // second barrier against taking a refill for a choice and storing it.
    connect(cameraBox_, &QComboBox::activated, this, [this] {
        if (!filling_) onCameraChanged(chosen(cameraBox_));
    });

    auto* area = new QWidget(card);
    // Gives a 4:3 area. The multiplication has to come first: a width of 400 gives 1200 / 4 = 300,
    // while 3 / 4 on its own is 0 in integers.
    area->setFixedSize(kPreviewMaxWidth, kPreviewMaxWidth * 3 / 4);
    area->setStyleSheet(QStringLiteral("background:black;"));
    auto* stack = new QVBoxLayout(area);
    stack->setContentsMargins(0, 0, 0, 0);
    preview_ = new engine::media::VideoView(area);
    preview_->setFit(engine::media::VideoView::Fit::Cover);
    preview_->setBackground(Qt::black);
    stack->addWidget(preview_);
    previewOff_ = new PlainLabel(QStringLiteral("⊘\n") + t("deviceTest.cameraOff"), area);
    static_cast<QLabel*>(previewOff_)->setAlignment(Qt::AlignCenter);
    previewOff_->setStyleSheet(QStringLiteral("color:#BBBBBB;background:black;"));
    // The preview and this label share the area. refresh() shows one and hides the other, so the
    // visible one fills it.
    stack->addWidget(previewOff_);
    column->addWidget(area, 0, Qt::AlignHCenter);

    cameraButton_ = new QPushButton(card);
    connect(cameraButton_, &QPushButton::clicked, this, [this] { toggleCamera(); });
    column->addWidget(cameraButton_);
    cameraBadge_ = new PlainLabel(card);
    column->addWidget(cameraBadge_, 0, Qt::AlignLeft);
    cameraTip_ = errorTip(card);
    column->addWidget(cameraTip_);
    return card;
}

QWidget* DeviceTestPage::buildMicSection() {
    auto* card = new SettingsCard(this);
    auto* column = cardColumn(card);
    micBox_ = new QComboBox(card);
    column->addWidget(micBox_);
    connect(micBox_, &QComboBox::activated, this, [this] {
        if (!filling_) onMicChanged(chosen(micBox_));
    });
    micStatus_ = new PlainLabel(card);
    column->addWidget(micStatus_);
    micPermission_ = new PlainLabel(card);
    column->addWidget(micPermission_);
    auto* levelRow = new QHBoxLayout;
    auto* levelLabel = new PlainLabel(t("deviceTest.micLevel"), card);
    levelRow->addWidget(levelLabel);
    micLevelBar_ = new QProgressBar(card);
    micLevelBar_->setRange(0, kLevelSteps);
    micLevelBar_->setTextVisible(false);
    micLevelBar_->setFixedHeight(8);
    levelRow->addWidget(micLevelBar_, 1);
    column->addLayout(levelRow);
    micButton_ = new QPushButton(card);
    connect(micButton_, &QPushButton::clicked, this, [this] { toggleMic(); });
    column->addWidget(micButton_);
    micReady_ = new PlainLabel(QStringLiteral("✔ ") + t("deviceTest.micTrackReady"), card);
    micReady_->setStyleSheet(QStringLiteral("color:%1;").arg(rgb(kGreen)));
    column->addWidget(micReady_);
    micTip_ = errorTip(card);
    column->addWidget(micTip_);
    return card;
}

QWidget* DeviceTestPage::buildSpeakerSection() {
    auto* card = new SettingsCard(this);
    auto* column = cardColumn(card);
    speakerBox_ = new QComboBox(card);
    column->addWidget(speakerBox_);
    connect(speakerBox_, &QComboBox::activated, this, [this] {
        if (!filling_) onSpeakerChanged(chosen(speakerBox_));
    });
    auto* hint = new PlainLabel(t("deviceTest.speakerSelectTip"), card);
    hint->setStyleSheet(QStringLiteral("color:#909399;font-size:%1px;").arg(kSmallSize));
    hint->setWordWrap(true);
    column->addWidget(hint);
    toneButton_ = new QPushButton(QStringLiteral("▶  ") + t("deviceTest.playTestTone"), card);
    toneButton_->setStyleSheet(QStringLiteral("QPushButton{background:white;color:#2F6BFF;"
                                              "border:1px solid #2F6BFF;border-radius:6px;"
                                              "padding:8px;}"));
    connect(toneButton_, &QPushButton::clicked, this, [this] { testSpeaker(); });
    column->addWidget(toneButton_);
    return card;
}

// Builds a hidden red message with, where available, a button to the system's sound settings.
// refresh() shows it and sets its text when there is an error. The message label is created in
// each case, and refresh() depends on that.
QWidget* DeviceTestPage::errorTip(QWidget* parent) {
    auto* tip = new QWidget(parent);
    auto* column = new QVBoxLayout(tip);
    column->setContentsMargins(0, 0, 0, 0);
    auto* message = new PlainLabel(tip);
    message->setObjectName(QLatin1String(kTipMessage));
    message->setWordWrap(true);
    message->setStyleSheet(QStringLiteral("color:%1;").arg(rgb(kRed)));
    column->addWidget(message);
    // Only where this system has sound settings to open.
    if (env_.soundSettings.isAvailable()) {
        auto* settings = new QPushButton(QStringLiteral("⚙ ") + t("deviceTest.goSettings"), tip);
        settings->setObjectName(QLatin1String(kTipSettings));
        settings->setStyleSheet(QStringLiteral("QPushButton{background:transparent;border:none;"
                                               "color:#2F6BFF;padding:2px 0;}"));
        connect(settings, &QPushButton::clicked, this, &DeviceTestPage::openSoundSettings);
        column->addWidget(settings, 0, Qt::AlignLeft);
    }
    tip->hide();
    return tip;
}

// Null means either that no error is showing or that this system has no sound settings to open.
// isHidden() asks whether the tip itself was hidden, so the answer does not depend on the page
// being on screen.
QPushButton* DeviceTestPage::cameraSettingsButton() const {
    return cameraTip_->isHidden() ? nullptr
                                  : cameraTip_->findChild<QPushButton*>(QLatin1String(kTipSettings));
}

QPushButton* DeviceTestPage::micSettingsButton() const {
    return micTip_->isHidden() ? nullptr
                               : micTip_->findChild<QPushButton*>(QLatin1String(kTipSettings));
}

void DeviceTestPage::openSoundSettings() {
    env_.soundSettings.open();
}

// Before the first microphone test there is no meter yet, and the level reads as 0.
double DeviceTestPage::micLevel() const {
    return meter_ ? meter_->level() : 0.0;
}

QString DeviceTestPage::noticeText() const {
    return notice_->isHidden() ? QString() : notice_->text();
}

void DeviceTestPage::showNotice(const QString& text, QRgb color, int ms) {
    notice_->setText(text);
    notice_->setStyleSheet(QStringLiteral("background:%1;color:white;border-radius:6px;"
                                          "padding:8px 14px;")
                               .arg(rgb(color)));
    // The size must be settled before the move, which uses it. On a page of 800 by 600 a notice of
    // 200 by 40 goes to x = 300 and y = 536, centred and 24 pixels above the bottom edge.
    notice_->adjustSize();
    notice_->move((width() - notice_->width()) / 2, height() - notice_->height() - 24);
    // Brings the notice in front of the scroll area, which fills the page and would otherwise
    // cover it.
    notice_->raise();
    notice_->show();
    // Compares the text so that the timer of an earlier notice does not hide a later one with
    // different text before its time.
    QTimer::singleShot(ms, notice_, [n = QPointer<QLabel>(notice_), text] {
        if (n && n->text() == text) n->hide();
    });
}

// Rebuilds a box from scratch and selects the stored device. filling_ is set for the whole rebuild
// and must be cleared on both ways out, or later choices by the user would be ignored.
void DeviceTestPage::fillBox(QComboBox* box, const QList<DeviceTestItem>& items,
                             const std::optional<QString>& selected, const QString& sectionLabel) {
    filling_ = true;
    box->clear();
    if (items.isEmpty()) {
        box->setPlaceholderText(t("deviceTest.noDevice"));
        box->setCurrentIndex(-1);
        box->setEnabled(false);
        filling_ = false;
        return;
    }
    box->setEnabled(true);
    // The default entry comes first with an empty id, which chosen() turns into no choice.
    box->addItem(t("deviceTest.deviceDefault"), QString());
    for (int i = 0; i < items.size(); ++i)
        box->addItem(DeviceTestDevices::displayLabel(items[i], sectionLabel, i + 1), items[i].id);
    // Device entries start at index 1, so the second device is found at index 2. A stored device
    // that is not connected gives -1 and the box shows the default; the stored setting stays as it
    // is, so the device is selected again once it returns.
    const int at = selected ? box->findData(*selected) : -1;
    box->setCurrentIndex(at < 0 ? 0 : at);
    filling_ = false;
}

// Redraws the controls from the current state and changes none of that state apart from filling_.
// Call it after each change to a flag, an error or the device lists. Without settings no device
// counts as chosen.
void DeviceTestPage::refresh() {
    DeviceSettings* s = env_.settings;
    fillBox(cameraBox_, devices_.cameras, s ? s->cameraId() : std::nullopt, t("deviceTest.camera"));
    fillBox(micBox_, devices_.microphones, s ? s->micId() : std::nullopt, t("deviceTest.mic"));
    fillBox(speakerBox_, devices_.speakers, s ? s->speakerId() : std::nullopt,
            t("deviceTest.speaker"));

    // Both are needed: while the camera is being switched, cameraOn_ is still true but the old
    // track is already gone, and the label is shown instead of the picture.
    const bool live = cameraOn_ && cameraTrack_;
    preview_->setVisible(live);
    previewOff_->setVisible(!live);
    cameraButton_->setText(cameraOn_ ? t("common.close") : t("deviceTest.startPreview"));
    cameraButton_->setEnabled(!busy_);
    // There is no permission query on desktops: access counts as granted.
    cameraBadge_->setText(QStringLiteral("✔ ") + t("deviceTest.permGranted"));
    cameraBadge_->setStyleSheet(QStringLiteral("color:%1;background:%2;border-radius:4px;"
                                               "padding:2px 8px;")
                                    .arg(rgb(kGreen), rgb(kGreenFill)));
    cameraTip_->setVisible(cameraError_.has_value());
    cameraTip_->findChild<QLabel*>(QLatin1String(kTipMessage))->setText(cameraError_.value_or(QString()));

    micStatus_->setText(micOn_ ? t("deviceTest.micOn") : t("deviceTest.micOff"));
    micStatus_->setStyleSheet(QStringLiteral("color:%1;").arg(rgb(micOn_ ? kGreen : kGrey)));
    micPermission_->setText(t("deviceTest.permGranted"));
    micPermission_->setStyleSheet(QStringLiteral("color:%1;font-size:%2px;").arg(rgb(kGreen)).arg(kSmallSize));
    micButton_->setText(micOn_ ? t("common.close") : t("deviceTest.test"));
    // One flag covers both tests, so the microphone button is disabled during camera work too, and
    // the other way round.
    micButton_->setEnabled(!busy_);
    micReady_->setVisible(micOn_);
    micLevelBar_->setValue(int(micLevel() * kLevelSteps));
    micTip_->setVisible(micError_.has_value());
    micTip_->findChild<QLabel*>(QLatin1String(kTipMessage))->setText(micError_.value_or(QString()));
}

// Asks the system and then the media engine for their devices and merges the answers. Calls may
// overlap, so each takes a number: if load 5 starts while load 4 is waiting, load 4 finds 5 in
// loadGeneration_ when it resumes and drops its result.
QCoro::Task<void> DeviceTestPage::loadDevices() {
    QPointer<DeviceTestPage> self(this);
    const quint64 generation = ++loadGeneration_;
    std::optional<std::vector<WasapiDevice>> host;
    try {
        // A failure here is ignored on purpose of the merge: host stays empty and the engine's
        // list can still fill the boxes.
        if (env_.hostEndpoints) host = co_await env_.hostEndpoints();
    } catch (...) {
    }
    // Tested before env_ is read again, since that member is gone if the page was closed during
    // the wait.
    if (!self) co_return;
    std::optional<QList<MediaDevice>> media;
    try {
        if (auto engine = env_.media ? env_.media() : nullptr) media = co_await engine->devices();
    } catch (...) {
    }
    // Loads overlap in bursts of device events; the last one started wins.
    if (!self || generation != loadGeneration_) co_return;
    devices_ = DeviceTestDevices::merge(host, media);
    refresh();
}

// Replaces the camera track with one for the stored device. Errors leave as exceptions, which the
// callers catch and turn into the tip's text; setting cameraOn_ and calling refresh() is left to
// them as well.
QCoro::Task<void> DeviceTestPage::startCameraPreview() {
    if (cameraTrack_) cameraTrack_->stop();
    // The old track is dropped before the new one is requested, so after a failure cameraTrack_ is
    // empty and refresh() shows the switched-off label.
    cameraTrack_.reset();
    auto engine = env_.media ? env_.media() : nullptr;
    if (!engine) throw engine::media::MediaError(QStringLiteral("no media client"));
    engine::media::CameraCaptureOptions options;
    // With no stored camera the device id is left at its default.
    if (env_.settings && env_.settings->cameraId()) options.deviceId = *env_.settings->cameraId();
    options.format = {kCameraWidth, kCameraHeight, kCameraFps};
    options.maxBitrate = kCameraMaxBitrate;
    QPointer<DeviceTestPage> self(this);
    auto track = co_await engine->createCameraTrack(options);
    if (!self) {
        // The page closed while the track was being created, so its destructor could not stop it;
        // without this the camera could keep running.
        track->stop();
        co_return;
    }
    cameraTrack_ = track;
    preview_->setTrack(track);
}

QCoro::Task<void> DeviceTestPage::toggleCamera() {
    // Each wait returns to the event loop, where another press can arrive. This test turns it away
    // until the first run has ended.
    if (busy_) co_return;
    QPointer<DeviceTestPage> self(this);
    busy_ = true;
    refresh();
    if (cameraOn_) {
        // Moving the track out empties the member at once, so no other code picks up a track that
        // is stopping, and the local copy keeps it alive until the stop has finished. The view is
        // detached first and lets go of the picture.
        auto track = std::move(cameraTrack_);
        preview_->setTrack(nullptr);
        if (track) co_await track->stop();
        if (!self) co_return;
        cameraOn_ = false;
    } else {
        // The exception is kept until after the page check, because storing the error text touches
        // members that may no longer exist.
        std::exception_ptr failure;
        try {
            co_await startCameraPreview();
        } catch (...) {
            failure = std::current_exception();
        }
        if (!self) co_return;
        if (failure) {
            cameraError_ = t("deviceTest.cameraStartFailed", {errorText(failure)});
        } else {
            cameraOn_ = true;
            cameraError_.reset();
        }
    }
    busy_ = false;
    refresh();
}

// Replaces the microphone track and starts the level meter. Like the camera version it reports
// errors by throwing, but it waits for the old track to stop before it asks for a new one.
QCoro::Task<void> DeviceTestPage::startMicPreview() {
    QPointer<DeviceTestPage> self(this);
    // The copy keeps the track alive during the wait. An error while stopping is ignored, as the
    // track is being discarded anyway.
    if (auto previous = micTrack_) {
        try {
            co_await previous->stop();
        } catch (...) {
        }
        if (!self) co_return;
    }
    micTrack_.reset();
    auto engine = env_.media ? env_.media() : nullptr;
    if (!engine) throw engine::media::MediaError(QStringLiteral("no media client"));
    engine::media::AudioCaptureOptions options;
    options.noiseSuppression = true;
    options.echoCancellation = true;
    options.autoGainControl = true;
    options.highPassFilter = false;
    options.typingNoiseDetection = true;
    auto track = co_await engine->createAudioTrack(options);
    if (!self) {
        track->stop();
        co_return;
    }
    micTrack_ = track;
    // The level comes from the chosen input (the system default when none is chosen).
    if (!meter_ && env_.makeMeter) {
        // The meter is created on first use and kept for later tests, so its signal is connected
        // once and not again at each start.
        meter_ = env_.makeMeter();
        connect(meter_.get(), &MicLevelMeter::levelChanged, this,
                [this](double level) { micLevelBar_->setValue(int(level * kLevelSteps)); });
    }
    // When the user switches devices during a test, this is called on a meter that was not stopped
    // before, with the new device id.
    if (meter_) meter_->start(env_.settings && env_.settings->micId() ? *env_.settings->micId() : QString());
}

QCoro::Task<void> DeviceTestPage::toggleMic() {
    if (busy_) co_return;
    QPointer<DeviceTestPage> self(this);
    busy_ = true;
    refresh();
    if (micOn_) {
        // The meter stops before the track, so no new levels are requested while the track is
        // shutting down.
        if (meter_) meter_->stop();
        auto track = std::move(micTrack_);
        if (track) co_await track->stop();
        if (!self) co_return;
        micOn_ = false;
    } else {
        std::exception_ptr failure;
        try {
            co_await startMicPreview();
        } catch (...) {
            failure = std::current_exception();
        }
        if (!self) co_return;
        if (failure) {
            micError_ = t("deviceTest.micStartFailed", {errorText(failure)});
        } else {
            micOn_ = true;
            micError_.reset();
        }
    }
    busy_ = false;
    refresh();
}

// The id is taken by value because the coroutine outlives the call that started it; a reference to
// the caller's temporary would dangle after the first wait.
QCoro::Task<void> DeviceTestPage::onCameraChanged(std::optional<QString> id) {
    QPointer<DeviceTestPage> self(this);
    // Stored before the restart, since startCameraPreview() reads the device from the settings and
    // would otherwise open the previous camera.
    if (env_.settings) co_await env_.settings->setCamera(id);
    if (!self) co_return;
    refresh();
    // With the preview off, the choice is merely stored and takes effect at the next start.
    if (!cameraOn_) co_return;
    busy_ = true;
    refresh();
    try {
        co_await startCameraPreview();
    } catch (...) {
        // The exception may arrive after the page has closed, so the pointer is tested before the
        // error text is stored.
        if (self) cameraError_ = t("deviceTest.cameraStartFailed", {errorText(std::current_exception())});
    }
    if (!self) co_return;
    busy_ = false;
    refresh();
}

// Follows the same steps as the camera: store, redraw, and restart if a test is running, because
// the meter takes its device from the settings.
QCoro::Task<void> DeviceTestPage::onMicChanged(std::optional<QString> id) {
    QPointer<DeviceTestPage> self(this);
    if (env_.settings) co_await env_.settings->setMic(id);
    if (!self) co_return;
    refresh();
    if (!micOn_) co_return;
    busy_ = true;
    refresh();
    try {
        co_await startMicPreview();
    } catch (...) {
        if (self) micError_ = t("deviceTest.micStartFailed", {errorText(std::current_exception())});
    }
    if (!self) co_return;
    busy_ = false;
    refresh();
}

// Nothing needs restarting here; testSpeaker() reads the stored speaker at each press.
QCoro::Task<void> DeviceTestPage::onSpeakerChanged(std::optional<QString> id) {
    QPointer<DeviceTestPage> self(this);
    if (env_.settings) co_await env_.settings->setSpeaker(id);
    if (self) refresh();
}

void DeviceTestPage::close() {
    // If leavePage() reports that it did not leave, the signal asks whoever holds the page to
    // close it.
    if (!leavePage(this)) emit closeRequested();
}

// Plays the test tone on the stored speaker and reports the outcome in a notice. The busy flag is
// not consulted, so the button can be pressed again while a tone plays.
QCoro::Task<void> DeviceTestPage::testSpeaker() {
    QPointer<DeviceTestPage> self(this);
    const std::optional<QString> speaker = env_.settings ? env_.settings->speakerId() : std::nullopt;
    QString label;
    if (speaker) {
        // The player is given the label along with the id. If the stored speaker is not in the
        // current list, the label stays empty and the id is passed alone.
        for (const DeviceTestItem& s : devices_.speakers)
            if (s.id == *speaker) {
                label = s.label;
                break;
            }
    }
    std::exception_ptr failure;
    bool playing = false;
    try {
        playing = co_await tone_->play(speaker, label);
    } catch (...) {
        failure = std::current_exception();
    }
    // The tone may end after the page was closed, and showNotice() needs the page's label, so this
    // test comes first.
    if (!self) co_return;
    if (failure) {
        showNotice(t("deviceTest.playToneFailed", {errorText(failure)}), kRed, kNoticeMs);
    } else if (playing) {
        showNotice(t("deviceTest.playingTone"), kNoticeColor, kPlayingNoticeMs);
    }
    // Otherwise a later press took over, and its own outcome is shown.
}

}  // namespace app
