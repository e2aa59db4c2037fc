#pragma once

#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

#include "core/settings/wasapi_device.h"
#include "engine/media/media_device.h"
#include "features/meeting/models/camera_play_item.h"
#include "features/meeting/services/local_capture_devices.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;

namespace engine {
class ProviderContainer;
}

namespace app {

// Offers this computer's capture devices to one meeting as camera sources: the user ticks
// devices, names them and pairs each with an audio input; "添加" registers them, attaches them to
// the meeting and keeps the choice for the reports of later meetings.
class ShareCameraSourceDialog : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 520;
    static constexpr int kHeight = 520;
    static constexpr int kRadius = 12;
    static constexpr int kNameLimit = 30;
    static constexpr int kRowIndent = 42;
    static constexpr QRgb kAccent = 0xFF2F6BFF;
    static constexpr QRgb kAlert = 0xFFF56C6C;
    static constexpr QRgb kSelectedFill = 0x26E8F0FF;  // 0xFFE8F0FF at 15 %
    static constexpr QRgb kRowBorder = 0xFFE5E6EB;

    // Where the dialog gets its devices and sends its choice; tests pass their own.
    struct Sources {
        std::function<QCoro::Task<std::optional<QList<engine::media::MediaDevice>>>()> mediaDevices;
        std::function<QCoro::Task<std::optional<std::vector<WasapiDevice>>>()> hostEndpoints;
        std::function<QCoro::Task<QList<CameraPlayItem>>(qint64 meetingId)> playList;
        std::function<qint64()> userId;
        std::function<QStringList()> savedIds;
        std::function<QStringList()> savedLabels;
        std::function<QCoro::Task<void>(qint64 meetingId, QStringList ids, QStringList names,
                                        QStringList audioIds)>
            save;
    };
    // The system's devices, the shared HTTP client and DeviceSettings::instance().
    static Sources systemSources(engine::ProviderContainer& container);

    // Opens modally over |context|; completes when the dialog has closed.
    static QCoro::Task<void> showForMeeting(QWidget* context, engine::ProviderContainer& container,
                                            qint64 meetingId, QString meetingTitle,
                                            std::function<void()> onSaved = {});
    // The same over the given sources.
    static QCoro::Task<void> showForMeeting(QWidget* context, Sources sources, qint64 meetingId,
                                            QString meetingTitle,
                                            std::function<void()> onSaved = {});

    ShareCameraSourceDialog(Sources sources, qint64 meetingId, QString meetingTitle,
                            QWidget* parent = nullptr);

    // Lists the devices; the dialog shows its spinner meanwhile.
    QCoro::Task<void> enumerate();
    // The "添加" button.
    QCoro::Task<void> saveAndReport();

    bool isBusy() const { return busy_; }
    const QList<LocalDeviceItem>& devices() const { return devices_; }
    const QList<AudioDeviceOption>& audioOptions() const { return audioOptions_; }
    QString errorText() const;
    QCheckBox* checkBox(int row) const { return rowWidgets_.value(row).check; }
    QLineEdit* nameField(int row) const { return nameFields_.value(row); }
    QComboBox* audioBox(int row) const { return rowWidgets_.value(row).audio; }
    QPushButton* addButton() const { return add_; }
    QPushButton* cancelButton() const { return cancel_; }
    QLabel* countLabel() const { return count_; }
    QString title() const;
    // The snack bar text of a successful save.
    QString savedNotice() const;

signals:
    void saved();
    void closed();

private:
    struct RowWidgets {
        QCheckBox* check = nullptr;
        QComboBox* audio = nullptr;
        QWidget* details = nullptr;
        QWidget* box = nullptr;
    };
    void setBusy(bool busy);
    void rebuildRows();
    void refreshRow(int row);
    void refreshFooter();
    int selectedCount() const;

    Sources sources_;
    qint64 meetingId_;
    QString meetingTitle_;
    bool busy_ = false;
    QList<LocalDeviceItem> devices_;
    QList<QLineEdit*> nameFields_;
    QList<AudioDeviceOption> audioOptions_;
    QList<RowWidgets> rowWidgets_;
    QLabel* title_ = nullptr;
    QStackedWidget* body_ = nullptr;
    QWidget* rowsHost_ = nullptr;
    QVBoxLayout* rows_ = nullptr;
    QLabel* error_ = nullptr;
    QLabel* count_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QPushButton* add_ = nullptr;
};

}  // namespace app
