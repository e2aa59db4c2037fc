#pragma once

#include <QList>
#include <QRect>
#include <QString>
#include <QWidget>

#include "features/meeting/widgets/room_layout_rules.h"

class QScrollArea;

namespace app {

struct MeetingRoomState;
class RoomTiles;

// One room layout filled with tiles: it asks RoomTiles for every tile the layout shows and puts
// each in the main area, a strip or a column. Rebuilt from each room state; tiles keep their
// identity through RoomTiles.
class RoomLayoutView : public QWidget {
    Q_OBJECT
public:
    // Room kept clear for the bars that lie over the layout.
    static constexpr int kWideTopClear = 58;
    static constexpr int kWideBottomClear = 112;
    static constexpr int kNarrowSpeakerBottomClear = 122;

    RoomLayoutView(RoomTiles& tiles, QWidget* parent = nullptr);
    ~RoomLayoutView() override;

    void build(const MeetingRoomState& state, const QString& layoutId, bool wide);
    RoomLayoutKind kind() const { return kind_; }
    // The main area's widget (a tile or a monitor tile), null when none.
    QWidget* mainWidget() const { return main_; }
    bool showsSpinner() const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void relayout();

    RoomTiles& tiles_;
    RoomLayoutKind kind_ = RoomLayoutKind::Grid;
    QWidget* main_ = nullptr;
};

}  // namespace app
