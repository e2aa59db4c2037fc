#pragma once

#include <QAbstractButton>
#include <QColor>

namespace app {

// A tick option of the sign-in form: a filled blue box with a white tick when on, a grey outline
// when off, and its text beside it.
class RememberCheck : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int kBoxSize = 16;
    static constexpr int kBoxRadius = 4;
    static constexpr int kGap = 6;
    static constexpr int kTextSize = 12;
    static constexpr QRgb kOnColor = 0xFF2F6BFF;
    static constexpr QRgb kOffColor = 0xFFC0C4CC;

    explicit RememberCheck(QString text, QWidget* parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace app
