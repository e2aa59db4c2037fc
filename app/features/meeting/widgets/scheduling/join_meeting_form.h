#pragma once

#include <QCoroTask>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace engine {
class ProviderContainer;
}

namespace app {

class BusySpinner;

// The join-by-code form: finds the meeting with the typed code among the ongoing and upcoming
// meetings the user can see and hands its id, title and code, with the password when one was
// typed into the shown password field, to |onJoin|.
class JoinMeetingForm : public QWidget {
    Q_OBJECT
public:
    using JoinCallback = std::function<void(qint64 meetingId, const QString& title,
                                            const QString& code,
                                            const std::optional<QString>& password)>;

    static constexpr int kLookupPageSize = 200;
    static constexpr int kOngoingStatus = 2;
    static constexpr int kUpcomingStatus = 1;
    static constexpr QRgb kErrorColor = 0xFFF56C6C;
    static constexpr int kSpinnerSize = 16;
    static constexpr int kSpinnerStepMs = 50;
    static constexpr int kSpinnerStepDegrees = 30;

    JoinMeetingForm(engine::ProviderContainer& container, JoinCallback onJoin,
                    QWidget* parent = nullptr);

    QCoro::Task<void> join();

    bool isJoining() const { return joining_; }
    bool isPasswordShown() const { return showPassword_; }
    std::optional<QString> error() const { return error_; }

    QLineEdit* codeField() const { return code_; }
    QLineEdit* passwordField() const { return password_; }
    QPushButton* needPasswordButton() const { return needPassword_; }
    QToolButton* clearButton() const { return clear_; }
    QPushButton* joinButton() const { return join_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refresh();
    void clearCode();

    engine::ProviderContainer& container_;
    JoinCallback onJoin_;
    bool showPassword_ = false;
    bool joining_ = false;
    std::optional<QString> error_;

    QLineEdit* code_ = nullptr;
    QToolButton* clear_ = nullptr;
    QPushButton* needPassword_ = nullptr;
    QLineEdit* password_ = nullptr;
    QLabel* errorLine_ = nullptr;
    QPushButton* join_ = nullptr;
    BusySpinner* spinner_ = nullptr;
};

}  // namespace app
