#pragma once

#include <QCoroTask>
#include <QWidget>
#include <chrono>
#include <functional>

#include "core/update/app_version_info.h"
#include "core/update/update_dialog_model.h"

class QAbstractButton;
class QLabel;
class QProgressBar;
class QPushButton;

namespace app {

class UpdateDownloadManager;
class BusySpinner;

// Presents a newer version: its size and release notes, then the download, the installation and
// failures live from the manager, with the buttons each state allows.
class UpdateDialog : public QWidget {
    Q_OBJECT
public:
    static constexpr int kContentWidth = 400;
    static constexpr int kPadding = 24;
    static constexpr int kWidth = kContentWidth + 2 * kPadding;
    static constexpr int kRadius = 12;
    static constexpr int kSpinnerSize = 14;
    static constexpr int kSpinnerStepMs = 16;
    static constexpr int kSpinnerStepDegrees = 6;
    static constexpr int kTitleSize = 17;
    static constexpr int kIconGap = 8;
    static constexpr int kTitleContentGap = 16;
    static constexpr int kVersionSize = 16;
    static constexpr int kNotesGap = 12;
    static constexpr int kNotesLabelSize = 13;
    static constexpr int kNotesLabelGap = 4;
    static constexpr int kNotesSize = 14;
    static constexpr qreal kNotesLineHeight = 1.5;
    static constexpr int kNotesMaxHeight = 180;
    static constexpr int kProgressGap = 16;
    static constexpr int kProgressHeight = 6;
    static constexpr int kProgressTextGap = 8;
    static constexpr int kStatusSize = 13;
    static constexpr int kErrorGap = 12;
    static constexpr int kActionsGap = 24;
    static constexpr int kActionSpacing = 8;
    static constexpr std::chrono::milliseconds kAutoInstallDelay{300};
    static constexpr std::chrono::milliseconds kAutoInstallGap{5000};

    // How the dialog ended itself (a tap outside or the window going away finish it otherwise).
    static constexpr int kClosedLater = 0;
    static constexpr int kClosedDownloaded = 1;

    UpdateDialog(AppVersionInfo info, UpdateDownloadManager& manager, QWidget* parent = nullptr);
    ~UpdateDialog() override;

    const AppVersionInfo& info() const { return info_; }
    UpdateDialogModel model() const;

    QPushButton* mainButton() const { return mainButton_; }
    QPushButton* laterButton() const { return laterButton_; }
    QPushButton* manualDownloadButton() const { return manualButton_; }
    QPushButton* cancelButton() const { return cancelButton_; }
    QProgressBar* progressBar() const { return progressBar_; }
    QLabel* progressLabel() const { return progressLabel_; }
    QLabel* installingLabel() const { return installingLabel_; }
    QLabel* errorLabel() const { return errorLabel_; }

    // Takes the height its content needs now, centred where the overlay put it.
    void fitToContent();

    // Replaces the system's link handler (tests).
    void setLinkOpener(std::function<void(const QUrl&)> opener) { openLink_ = std::move(opener); }

signals:
    void closeRequested(int result);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void _onDownloadChanged();
    void _openDownloadInBrowser();
    void refresh();
    void onMainClicked();
    void autoInstall();

    AppVersionInfo info_;
    UpdateDownloadManager& manager_;
    std::function<void(const QUrl&)> openLink_;
    QWidget* progressPart_;
    QProgressBar* progressBar_;
    QLabel* progressLabel_;
    QWidget* installingPart_;
    BusySpinner* spinner_;
    QLabel* installingLabel_;
    QWidget* errorPart_;
    QLabel* errorLabel_;
    QPushButton* manualButton_;
    QPushButton* cancelButton_;
    QPushButton* laterButton_;
    QPushButton* mainButton_;
};

// Shows UpdateDialog(info) over |context|'s window and completes when it closes. A tap outside
// closes it only when the update is not forced. While one update dialog is open, another request
// opens none. When the dialog closed itself after the download and the installation then fails,
// a notice over the window says so.
QCoro::Task<void> showUpdateDialog(QWidget* context, AppVersionInfo info);
QCoro::Task<void> showUpdateDialog(QWidget* context, AppVersionInfo info,
                                   UpdateDownloadManager& manager);

}  // namespace app
