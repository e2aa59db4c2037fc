#pragma once

#include <QAbstractButton>
#include <QTimer>

namespace app {

// The full-width primary button of the sign-in form. While busy it is disabled and shows a small
// white progress ring instead of its label. Focused, it wears a white frame, and Enter or Space
// presses it.
class SignInButton : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int kHeight = 40;
    static constexpr int kRingSize = 18;
    static constexpr qreal kRingWidth = 2.0;
    static constexpr int kSpinIntervalMs = 16;
    static constexpr int kSpinStepDegrees = 8;

    explicit SignInButton(QString text, QWidget* parent = nullptr);

    void setBusy(bool busy);
    bool isBusy() const { return busy_; }

    QSize sizeHint() const override { return {0, kHeight}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    bool busy_ = false;
    int angle_ = 0;
    QTimer spin_;
};

}  // namespace app
