#pragma once

#include <QAbstractButton>
#include <QColor>

namespace app {

// Brings a hidden embedded meeting back: a blue pill with a camera icon, the meeting's title on
// one line and a small red dot. Enter or Space presses it when it has focus.
class ReturnMeetingButton : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int kHeight = 40;
    static constexpr int kPaddingH = 16;
    static constexpr int kIconSize = 18;
    static constexpr int kGap = 8;
    static constexpr int kTitleMaxWidth = 160;
    static constexpr int kTitleSize = 13;
    static constexpr int kDotSize = 8;
    static constexpr QRgb kBackground = 0xFF2F6BFF;
    static constexpr QRgb kDot = 0xFFF56C6C;

    explicit ReturnMeetingButton(QString title, QWidget* parent = nullptr);

    void setTitle(const QString& title);
    const QString& title() const { return title_; }
    // The title as painted: cut with an ellipsis at kTitleMaxWidth.
    QString shownTitle() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    int titleWidth() const;

    QString title_;
};

}  // namespace app
