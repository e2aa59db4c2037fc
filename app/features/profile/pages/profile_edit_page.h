#pragma once

#include <QCoroTask>
#include <QString>
#include <functional>
#include <optional>

#include "engine/state/consumer_widget.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace app {

class AvatarWidget;
class BusySpinner;
class SettingsPageFrame;

// Changes the signed-in user's name, phone and avatar; user name, department and role are shown
// read-only. The fields are filled once, when the page opens. Save and upload run independently;
// a reply that arrives after the page closed changes nothing on it.
class ProfileEditPage : public engine::ConsumerWidget {
    Q_OBJECT
public:
    static constexpr int kAvatarSize = 96;
    static constexpr int kBadgeSize = 32;
    static constexpr int kBadgeRing = 2;
    static constexpr QRgb kBadgeColor = 0xFF2F6BFF;
    static constexpr int kSaveHeight = 46;
    static constexpr auto kDefaultFileName = "avatar.jpg";

    // Asks the user for one image file; its path, or none when cancelled.
    using FilePicker = std::function<QCoro::Task<std::optional<QString>>(QWidget* parent)>;

    // |picker| defaults to the system's file-open dialog.
    explicit ProfileEditPage(engine::ProviderContainer& container, FilePicker picker = {},
                             QWidget* parent = nullptr);

    QCoro::Task<void> save();
    // Starts pickAndUpload() without waiting; nothing while an upload runs.
    void showAvatarPicker();
    QCoro::Task<void> pickAndUpload();
    // Uploads the file at |path| under |fileName|.
    QCoro::Task<void> doUpload(QString path, QString fileName);

    bool isSaving() const { return saving_; }
    bool isUploading() const { return uploading_; }
    QLineEdit* nameField() const { return name_; }
    QLineEdit* phoneField() const { return phone_; }
    QLabel* nameError() const { return nameError_; }
    QLabel* phoneError() const { return phoneError_; }
    QPushButton* saveButton() const { return save_; }
    AvatarWidget* avatar() const { return avatar_; }
    SettingsPageFrame* frame() const { return frame_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void applyUser();
    void setSaving(bool saving);
    void setUploading(bool uploading);
    bool validate();
    void close();

    FilePicker picker_;
    bool saving_ = false;
    bool uploading_ = false;
    bool picking_ = false;  // the file dialog is open
    bool focused_ = false;  // the name field took the focus once
    SettingsPageFrame* frame_ = nullptr;
    AvatarWidget* avatar_ = nullptr;
    QWidget* badge_ = nullptr;
    BusySpinner* badgeSpinner_ = nullptr;
    QLineEdit* name_ = nullptr;
    QLineEdit* phone_ = nullptr;
    QLabel* nameError_ = nullptr;
    QLabel* phoneError_ = nullptr;
    QPushButton* save_ = nullptr;
    BusySpinner* saveSpinner_ = nullptr;
};

}  // namespace app
