#pragma once

#include <QWidget>

class QLabel;
class QPushButton;

namespace app {

// Tells a silent speaker how many seconds are left before the room makes them a viewer, with the
// button that keeps them speaking.
class DowngradeWarningBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kTopGap = 100;
    static constexpr int kSideGap = 16;

    explicit DowngradeWarningBar(QWidget* parent = nullptr);

    void setRemaining(int seconds);
    QString countdownText() const;
    QPushButton* keepButton() const { return keep_; }

signals:
    void keepSpeaking();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* countdown_ = nullptr;
    QPushButton* keep_ = nullptr;
};

}  // namespace app
