#pragma once

#include <QWidget>

class QVariantAnimation;

namespace app {

// Three white dots whose bright one runs from left to right every 1200 ms.
class CallTypingDots : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPeriodMs = 1200;
    static constexpr qreal kDot = 5;
    static constexpr qreal kDotMargin = 1.5;

    explicit CallTypingDots(QWidget* parent = nullptr);
    void setValue(qreal value);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    qreal value_ = 0;
};

}  // namespace app
