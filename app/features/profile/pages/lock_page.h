/*
 * A widget that asks for a PIN, emits unlocked() once it is accepted, and exposes its inner
 * controls through accessors. Those pointers belong to Qt's parent tree, so they are valid only as
 * long as the page.
 */
#pragma once

#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;

namespace engine {
class ProviderContainer;
}

namespace app {

// The full-window screen that asks for the app-lock PIN before the client may be used in this run.
class LockPage : public QWidget {
    Q_OBJECT
public:
    static constexpr QRgb kBackground = 0xFF1B2531;
    static constexpr QRgb kAccent = 0xFF2F6BFF;
    static constexpr QRgb kErrorColor = 0xFFFFB4AB;
    static constexpr int kMaxWidth = 360;
    // Applied when unlocking; the upper length is enforced by the field during typing.
    static constexpr int kMinPinLength = 4;
    static constexpr int kMaxPinLength = 6;

    explicit LockPage(engine::ProviderContainer& container, QWidget* parent = nullptr);

    QLineEdit* pinField() const { return pin_; }
    QLabel* statusLabel() const { return status_; }
    QLabel* errorLabel() const { return error_; }
    QPushButton* unlockButton() const { return unlock_; }
    QPushButton* forgotButton() const { return forgot_; }
    int failCount() const { return failCount_; }

signals:
    void unlocked();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void unlock();
    void forgotPin();
    void setError(const QString& text);
    void refreshWait();

    // Held by reference, so the container has to outlive the page.
    engine::ProviderContainer& container_;
    QLabel* status_ = nullptr;
    QLineEdit* pin_ = nullptr;
    QLabel* error_ = nullptr;
    QPushButton* unlock_ = nullptr;
    QPushButton* forgot_ = nullptr;
    QTimer* waitTimer_ = nullptr;
    int failCount_ = 0;
    // Set from the start of a PIN check until its result arrives.
    bool busy_ = false;
};

}  // namespace app
