#pragma once

#include <QList>
#include <QWidget>
#include <array>

#include "features/meeting/whiteboard/whiteboard_tool.h"

class QToolButton;

namespace app {

// Pen, eraser, six colours, four widths and clear, on a light grey bar. It only shows the
// selection it is given and reports clicks.
class WhiteboardToolbar : public QWidget {
    Q_OBJECT
public:
    static constexpr std::array<quint32, 6> kColors{0xFF000000, 0xFFFF0000, 0xFF008800,
                                                    0xFF0000FF, 0xFFFF8800, 0xFF8800FF};
    static constexpr std::array<double, 4> kWidths{2, 4, 8, 16};
    static constexpr int kColorDiameter = 24;
    static constexpr int kWidthSquare = 28;
    static constexpr int kHeight = 44;

    explicit WhiteboardToolbar(QWidget* parent = nullptr);

    void showSelection(WhiteboardTool tool, quint32 color, double width);

signals:
    void toolChosen(app::WhiteboardTool tool);
    void colorChosen(quint32 argb);
    void widthChosen(double width);
    void clearClicked();

private:
    QToolButton* pen_ = nullptr;
    QToolButton* eraser_ = nullptr;
    QList<QToolButton*> colors_;
    QList<QToolButton*> widths_;
};

}  // namespace app
