#pragma once

#include <QCoroTask>
#include <QString>
#include <QWidget>
#include <optional>

#include "features/meeting/models/meeting_model.h"
#include "features/meeting/providers/meeting_list_notifier.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace app {

class BusySpinner;

// The meetings tab's join dialog: one code field; the join button looks the cleaned code up among
// the upcoming, then the ongoing meetings. Found, the dialog closes with the meeting; otherwise it
// stays open with the reason in red: no code, no such meeting, or the lookup's own failure.
class JoinByCodeDialog : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 400;
    static constexpr int kHeight = 320;
    static constexpr int kMaxCodeLength = 20;
    static constexpr QRgb kErrorColor = 0xFFF56C6C;
    static constexpr int kSpinnerSize = 16;
    static constexpr int kSpinnerStepMs = 50;
    static constexpr int kSpinnerStepDegrees = 30;
    static constexpr int kIconSize = 20;

    explicit JoinByCodeDialog(MeetingLister lister, QWidget* parent = nullptr);

    // Shows the dialog over |context|'s window; completes with the meeting found, or none when it
    // was closed.
    static QCoro::Task<std::optional<MeetingModel>> open(QWidget* context, MeetingLister lister);

    QLineEdit* codeField() const { return code_; }
    QPushButton* joinButton() const { return join_; }
    QToolButton* closeButton() const { return close_; }
    std::optional<QString> error() const { return error_; }
    bool isBusy() const { return busy_; }

signals:
    void found(const MeetingModel& meeting);
    void closeRequested();

private:
    QCoro::Task<void> submit();
    void showState();

    MeetingLister lister_;
    std::optional<QString> error_;
    bool busy_ = false;
    QLineEdit* code_ = nullptr;
    QLabel* errorLine_ = nullptr;
    QPushButton* join_ = nullptr;
    QToolButton* close_ = nullptr;
    BusySpinner* spinner_ = nullptr;
};

}  // namespace app
