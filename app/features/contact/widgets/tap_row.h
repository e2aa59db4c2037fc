#pragma once

#include <QColor>
#include <QWidget>

namespace app {

// A row of the directory that reacts to a click anywhere on it and paints its own background. It
// takes focus by Tab, shows a frame while it has it, and Enter or Space taps it.
class TapRow : public QWidget {
    Q_OBJECT
public:
    static constexpr qreal kFocusRadius = 6;

    explicit TapRow(QWidget* parent = nullptr);

    void setBackground(const QColor& color);
    const QColor& background() const { return background_; }

signals:
    void tapped();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QColor background_{Qt::transparent};
};

}  // namespace app
