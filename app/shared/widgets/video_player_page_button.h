#pragma once

#include <QAbstractButton>

namespace app {

// The round play button in the middle of the video page: a dark translucent disc with a white
// play (or replay) icon, drawn at an opacity the page animates.
class VideoPlayButton : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int kDiameter = 64;
    static constexpr int kIconSize = 40;
    static constexpr QRgb kDiscColor = 0x8A000000;

    explicit VideoPlayButton(QWidget* parent = nullptr);

    bool showsReplay() const { return replay_; }
    void setReplay(bool replay);
    qreal opacity() const { return opacity_; }
    void setOpacity(qreal opacity);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool replay_ = false;
    qreal opacity_ = 0;
};

}  // namespace app
