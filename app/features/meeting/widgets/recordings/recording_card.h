#pragma once

#include <QDateTime>
#include <QFrame>

#include "features/meeting/models/recording_model.h"
#include "shared/widgets/tap_gesture.h"

class QPushButton;

namespace app {

// One recording in the recording list: title and status badge, file, duration and size, start
// time, and share and play for a playable recording. A tap plays a playable one.
class RecordingCard : public QFrame {
    Q_OBJECT
public:
    static constexpr int kRadius = 12;
    static constexpr int kPadding = 14;
    static constexpr QRgb kBorder = 0xFFEBEDF0;
    static constexpr QRgb kShareGrey = 0xFF666666;

    struct BadgeStyle {
        QString text;
        QRgb color;
        QRgb background;
    };
    // The status pill: recording red, deleted grey, anything else completed green.
    static BadgeStyle badgeStyle(int status);
    // The meeting title, else the file name, else the numbered fallback.
    static QString titleOf(const RecordingModel& recording);
    // "2024-03-05 09:07" in the computer's local time.
    static QString formatTime(const QDateTime& time);

    explicit RecordingCard(RecordingModel recording, QWidget* parent = nullptr);

    const RecordingModel& recording() const { return recording_; }
    // Null unless the recording is playable.
    QPushButton* playButton() const { return play_; }
    QPushButton* shareButton() const { return share_; }

signals:
    void playRequested();
    void shareRequested();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    RecordingModel recording_;
    QPushButton* play_ = nullptr;
    QPushButton* share_ = nullptr;
    TapGesture tap_;
};

}  // namespace app
