#pragma once

#include <QWidget>
#include <vector>

#include "features/meeting/pages/meeting_room_page_rules.h"

class QScrollArea;

namespace app {

class MeetingCtrlButton;

// The room's control bar: a near-black strip with a thin light line on top. Wide: the buttons
// share one centred row of at most kMaxRowWidth; narrow: fixed-width buttons in a row that
// scrolls sideways.
class MeetingControlBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxRowWidth = 720;
    static constexpr int kPaddingV = 10;
    static constexpr QRgb kBackground = 0xF2000000;  // black at 95 %
    static constexpr QRgb kTopLine = 0x1FFFFFFF;

    explicit MeetingControlBar(QWidget* parent = nullptr);

    // Rebuilds the buttons for |state| when what they show changed.
    void setState(const MeetingRoomState& state, bool wide);

    MeetingCtrlButton* button(room_page::CtrlButton id) const;
    std::vector<room_page::CtrlButton> shownButtons() const;
    // The width the wide row uses (the buttons' share), for tests.
    QWidget* row() const { return row_; }

signals:
    void tapped(room_page::CtrlButton button);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void placeRow();

    struct Shown {
        room_page::CtrlButton id;
        room_page::CtrlButtonFace face;
        friend bool operator==(const Shown& a, const Shown& b) {
            return a.id == b.id && a.face.label == b.face.label && a.face.look == b.face.look &&
                   a.face.filledIcon == b.face.filledIcon;
        }
    };
    std::vector<Shown> shown_;
    bool wide_ = true;
    bool built_ = false;
    QScrollArea* scroll_ = nullptr;
    QWidget* row_ = nullptr;
    std::vector<std::pair<room_page::CtrlButton, MeetingCtrlButton*>> buttons_;
};

}  // namespace app
