#pragma once

#include <QWidget>

class QLabel;

namespace app {

// A tab of the share dialog: its label, a blue count badge when anything is chosen, and a short
// bar under the active one. A Tab stop: Enter or Space picks it, and a frame marks the focus.
class RecordingShareTab : public QWidget {
    Q_OBJECT
public:
    RecordingShareTab(QString label, QWidget* parent = nullptr);
    void setActive(bool active);
    void setCount(int count);
    bool isActive() const { return active_; }
    // Empty when no badge shows.
    QString badgeText() const;

signals:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* label_ = nullptr;
    QLabel* badge_ = nullptr;
    QWidget* bar_ = nullptr;
    bool active_ = false;
};

}  // namespace app
