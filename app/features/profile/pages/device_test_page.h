#pragma once

#include <QCoroTask>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "core/settings/wasapi_device.h"
#include "features/profile/services/device_test_devices.h"
#include "features/profile/services/sound_settings_launcher.h"

class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QVBoxLayout;

namespace engine::media {
class LocalAudioTrack;
class LocalVideoTrack;
class MediaEngine;
class VideoView;
}  // namespace engine::media

namespace app {

class DeviceSettings;
class MicLevelMeter;
class SettingsPageFrame;
class SpeakerTonePlayer;
class WindowsAudioDevices;

// Picks the camera, microphone and speaker that meetings and calls use, and tries each: a live
// camera preview, a running microphone capture with its input level, and a test tone on the
// chosen speaker.
class DeviceTestPage : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPreviewMaxWidth = 320;
    static constexpr int kCameraWidth = 1280;
    static constexpr int kCameraHeight = 720;
    static constexpr int kCameraFps = 30;
    static constexpr int kCameraMaxBitrate = 1'700'000;
    static constexpr int kPlayingNoticeMs = 2000;
    static constexpr int kNoticeMs = 4000;
    static constexpr QRgb kGreen = 0xFF059669;
    static constexpr QRgb kGreenFill = 0xFFF0FDF4;
    static constexpr QRgb kRed = 0xFFF56C6C;
    static constexpr QRgb kRedFill = 0xFFFEF2F2;
    static constexpr QRgb kGrey = 0xFF999999;
    static constexpr QRgb kNoticeColor = 0xFF323232;

    // What the page reads and drives; tests pass their own.
    struct Environment {
        std::function<std::shared_ptr<engine::media::MediaEngine>()> media;
        std::function<QCoro::Task<std::vector<WasapiDevice>>()> hostEndpoints;
        WindowsAudioDevices* hostEvents = nullptr;  // change events; none: not listened to
        DeviceSettings* settings = nullptr;
        SoundSettingsLauncher soundSettings{std::nullopt, {}};
        std::function<std::unique_ptr<MicLevelMeter>()> makeMeter;
        QString tonePath;  // empty: the user's own tone folder
    };
    static Environment systemEnvironment();

    explicit DeviceTestPage(Environment env, QWidget* parent = nullptr);
    ~DeviceTestPage() override;

    // Reloads the three lists from every source.
    QCoro::Task<void> loadDevices();
    QCoro::Task<void> toggleCamera();
    QCoro::Task<void> toggleMic();
    QCoro::Task<void> testSpeaker();

    const DeviceTestDevices& devices() const { return devices_; }
    bool isCameraOn() const { return cameraOn_; }
    bool isMicOn() const { return micOn_; }
    bool isBusy() const { return busy_; }
    double micLevel() const;
    std::optional<QString> cameraError() const { return cameraError_; }
    std::optional<QString> micError() const { return micError_; }
    QComboBox* cameraBox() const { return cameraBox_; }
    QComboBox* micBox() const { return micBox_; }
    QComboBox* speakerBox() const { return speakerBox_; }
    QPushButton* cameraButton() const { return cameraButton_; }
    QPushButton* micButton() const { return micButton_; }
    QPushButton* toneButton() const { return toneButton_; }
    // The "open settings" buttons of the two error tips (null while no tip is shown).
    QPushButton* cameraSettingsButton() const;
    QPushButton* micSettingsButton() const;
    QString noticeText() const;

signals:
    // The back arrow, where neither the profile sheet nor the root navigator holds the page.
    void closeRequested();

private:
    // Back to where the page was opened from.
    void close();
    QWidget* buildCameraSection();
    QWidget* buildMicSection();
    QWidget* buildSpeakerSection();
    QWidget* errorTip(QWidget* parent);
    void refresh();
    void fillBox(QComboBox* box, const QList<DeviceTestItem>& items, const std::optional<QString>& selected,
                 const QString& sectionLabel);
    void showNotice(const QString& text, QRgb color, int ms);
    QCoro::Task<void> startCameraPreview();
    QCoro::Task<void> startMicPreview();
    QCoro::Task<void> onCameraChanged(std::optional<QString> id);
    QCoro::Task<void> onMicChanged(std::optional<QString> id);
    QCoro::Task<void> onSpeakerChanged(std::optional<QString> id);
    void openSoundSettings();

    Environment env_;
    DeviceTestDevices devices_;
    std::shared_ptr<engine::media::LocalVideoTrack> cameraTrack_;
    std::shared_ptr<engine::media::LocalAudioTrack> micTrack_;
    std::unique_ptr<MicLevelMeter> meter_;
    std::unique_ptr<SpeakerTonePlayer> tone_;
    bool cameraOn_ = false;
    bool micOn_ = false;
    bool busy_ = false;
    bool filling_ = false;
    std::optional<QString> cameraError_;
    std::optional<QString> micError_;
    quint64 loadGeneration_ = 0;

    SettingsPageFrame* frame_ = nullptr;
    QComboBox* cameraBox_ = nullptr;
    QComboBox* micBox_ = nullptr;
    QComboBox* speakerBox_ = nullptr;
    engine::media::VideoView* preview_ = nullptr;
    QWidget* previewOff_ = nullptr;
    QPushButton* cameraButton_ = nullptr;
    QLabel* cameraBadge_ = nullptr;
    QWidget* cameraTip_ = nullptr;
    QLabel* micStatus_ = nullptr;
    QLabel* micPermission_ = nullptr;
    QProgressBar* micLevelBar_ = nullptr;
    QPushButton* micButton_ = nullptr;
    QLabel* micReady_ = nullptr;
    QWidget* micTip_ = nullptr;
    QPushButton* toneButton_ = nullptr;
    QLabel* notice_ = nullptr;
};

}  // namespace app
