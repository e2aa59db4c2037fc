#pragma once

#include <QTimer>
#include <QWidget>

namespace app {

// A small spinning arc that shows work without a known end (the installation).
class UpdateSpinner : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSize = 14;
    static constexpr qreal kLineWidth = 2;
    static constexpr int kFrameMs = 16;
    static constexpr int kDegreesPerFrame = 6;
    static constexpr int kArcDegrees = 270;

    explicit UpdateSpinner(QColor color, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QColor color_;
    QTimer frames_;
    int angle_ = 0;
};

}  // namespace app
