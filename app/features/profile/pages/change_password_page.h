#pragma once

#include <QCoroTask>
#include <QWidget>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace engine {
class ProviderContainer;
}

namespace app {

class BusySpinner;
class SettingsPageFrame;

// Replaces the account's password: the current one, the new one twice, checked before sending;
// after a change the user signs in again with the new password.
class ChangePasswordPage : public QWidget {
    Q_OBJECT
public:
    static constexpr int kButtonHeight = 46;
    static constexpr QRgb kTipBackground = 0xFFE8F0FF;

    explicit ChangePasswordPage(engine::ProviderContainer& container, QWidget* parent = nullptr);

    QLineEdit* currentField() const { return current_.field; }
    QLineEdit* newField() const { return new_.field; }
    QLineEdit* confirmField() const { return confirm_.field; }
    QLabel* currentError() const { return current_.error; }
    QLabel* newError() const { return new_.error; }
    QLabel* confirmError() const { return confirm_.error; }
    QPushButton* submitButton() const { return submit_; }
    bool isBusy() const { return busy_; }

signals:
    // A request finished: with success, or with the text shown.
    void submitted(bool success, const QString& message);

private:
    struct Field {
        QLineEdit* field = nullptr;
        QLabel* error = nullptr;
    };
    Field addField(QWidget* parent, const char* labelKey, const char* hintKey);
    // Shows each field's first failing rule; true when none fails.
    bool validate();
    void submit();
    QCoro::Task<void> _submit();
    void setBusy(bool busy);
    void close();

    engine::ProviderContainer& container_;
    SettingsPageFrame* frame_;
    Field current_;
    Field new_;
    Field confirm_;
    QPushButton* submit_;
    BusySpinner* spinner_;
    bool busy_ = false;
};

}  // namespace app
