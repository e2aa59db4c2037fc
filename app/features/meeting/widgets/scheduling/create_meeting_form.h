/*
 * Declares the schedule form, its replaceable pickers and clock, and read access to its state and
 * widgets. The constructor takes the container and two callbacks; the pick methods fill the start
 * and end, and submit() reads them together with the fields. These three are coroutines that
 * return a task, so a caller can wait for the end of a step, while the form's own buttons start
 * them and let the task go.
 */
#pragma once

#include <QCoroTask>
#include <QDate>
#include <QDateTime>
#include <QPointer>
#include <QTime>
#include <QWidget>
#include <functional>
#include <optional>

class QAbstractButton;
class QLabel;
class QLineEdit;
class QPushButton;

namespace engine {
class ProviderContainer;
}

namespace app {

class BusySpinner;
class ChatSnackBar;
class MeetingTimeTile;

// The schedule-meeting form: topic, start, optional end, video or audio, optional password and
// recording. Creating adds the meeting to this container's meeting lists, then calls |onCreated|;
// the cancel button calls |onCancel|. Nothing of it is kept: every form starts empty.
class CreateMeetingForm : public QWidget {
    Q_OBJECT
public:
    static constexpr int kVideoMeetingType = 1;
    static constexpr int kAudioMeetingType = 2;
    static constexpr int kToastMs = 4000;
    static constexpr QRgb kToastBackground = 0xFFF56C6C;
    // A full turn takes 360 / 30 = 12 steps of 50 ms, or 600 ms.
    static constexpr int kSpinnerSize = 16;
    static constexpr int kSpinnerStepMs = 50;
    static constexpr int kSpinnerStepDegrees = 30;

    // The date and time choosers; none means the user cancelled. Tests pass their own.
    using DatePicker = std::function<QCoro::Task<std::optional<QDate>>(
        QWidget* context, QDate first, QDate initial, QDate last)>;
    using TimePicker =
        std::function<QCoro::Task<std::optional<QTime>>(QWidget* context, QTime initial)>;

    CreateMeetingForm(engine::ProviderContainer& container, std::function<void()> onCancel,
                      std::function<void()> onCreated, QWidget* parent = nullptr);

    void setPickers(DatePicker date, TimePicker time);
    // The local clock; tests pin it.
    void setClock(std::function<QDateTime()> now);

    QCoro::Task<void> pickStartTime();
    QCoro::Task<void> pickEndTime();
    QCoro::Task<void> submit();

    std::optional<QDateTime> startAt() const { return startAt_; }
    std::optional<QDateTime> endAt() const { return endAt_; }
    bool isSubmitting() const { return submitting_; }
    // The text of the latest message, kept after the bar has gone and not cleared by a later
    // success; empty until the first one.
    QString lastToast() const { return lastToast_; }

    QLineEdit* titleField() const { return title_; }
    QLineEdit* passwordField() const { return password_; }
    MeetingTimeTile* startTile() const { return startTile_; }
    MeetingTimeTile* endTile() const { return endTile_; }
    QAbstractButton* videoSwitch() const { return video_; }
    QAbstractButton* passwordSwitch() const { return hasPassword_; }
    QAbstractButton* recordSwitch() const { return recording_; }
    QPushButton* cancelButton() const { return cancel_; }
    QPushButton* createButton() const { return create_; }

private:
    void refresh();
    void toast(const QString& text);

    // Held by reference: the container has to outlive the form and also a submit() still waiting
    // for the server after the form is gone.
    engine::ProviderContainer& container_;
    std::function<void()> onCancel_;
    std::function<void()> onCreated_;
    DatePicker pickDate_;
    TimePicker pickTime_;
    std::function<QDateTime()> now_;

    // None until the user has picked both a date and a time. submit() requires the start, while
    // the end may stay none.
    std::optional<QDateTime> startAt_;
    std::optional<QDateTime> endAt_;
    // True from a passed check until the request ends; it blocks a second submit() and disables
    // both buttons.
    bool submitting_ = false;
    QString lastToast_;

    QLineEdit* title_ = nullptr;
    MeetingTimeTile* startTile_ = nullptr;
    MeetingTimeTile* endTile_ = nullptr;
    QAbstractButton* video_ = nullptr;
    QLabel* videoTitle_ = nullptr;
    QLabel* videoSubtitle_ = nullptr;
    QAbstractButton* hasPassword_ = nullptr;
    QLineEdit* password_ = nullptr;
    QAbstractButton* recording_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QPushButton* create_ = nullptr;
    BusySpinner* spinner_ = nullptr;
    // The bar belongs to the window and can be deleted with it, so a plain pointer could dangle.
    QPointer<ChatSnackBar> snackBar_;
};

}  // namespace app
