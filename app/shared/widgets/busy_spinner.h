#pragma once

#include <QColor>
#include <QTimer>
#include <QWidget>

namespace app {

// A small turning arc that shows work without a known end. It turns only while shown.
class BusySpinner : public QWidget {
    Q_OBJECT
public:
    static constexpr qreal kLineWidth = 2;
    static constexpr int kArcDegrees = 270;

    // Every |stepMs| the arc turns by |stepDegrees|, clockwise.
    BusySpinner(int size, QColor color, int stepMs, int stepDegrees, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QColor color_;
    QTimer steps_;
    int angle_ = 0;
};

}  // namespace app
