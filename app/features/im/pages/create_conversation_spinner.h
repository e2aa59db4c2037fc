#pragma once

#include <QColor>
#include <QTimer>
#include <QWidget>

namespace app {

// A small turning arc, shown in place of a busy button's label.
class CreateConversationSpinner : public QWidget {
    Q_OBJECT
public:
    static constexpr int kStepMs = 50;
    static constexpr int kStepDegrees = 30;
    static constexpr int kArcDegrees = 270;

    CreateConversationSpinner(int size, QColor color, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QColor color_;
    QTimer timer_;
    int angle_ = 0;
};

}  // namespace app
