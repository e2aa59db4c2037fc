#pragma once

#include <QList>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QWidget>

#include "features/meeting/widgets/video/room_layout_rules.h"

namespace app {

struct MeetingRoomState;
class BusySpinner;
class RoomTiles;
class TileStrip;

// One room layout filled with tiles: it asks RoomTiles for every tile the layout shows and puts
// each in the main area, a strip, a column or the grid. Rebuilt from each room state; tiles keep
// their identity through RoomTiles, so only their places change.
class RoomLayoutView : public QWidget {
    Q_OBJECT
public:
    // Room kept clear for the bars that lie over the layout.
    static constexpr int kWideTopClear = 58;
    static constexpr int kWideBottomClear = 112;
    static constexpr int kNarrowSpeakerBottomClear = 122;

    // Speaker strip.
    static constexpr int kSpeakerStripHeight = 96;
    static constexpr int kSpeakerStripHeightNarrow = 84;
    static constexpr int kSpeakerStripInset = 10;
    static constexpr int kSpeakerEntryTop = 4;
    static constexpr int kSpeakerEntryGap = 6;
    static constexpr QSize kSpeakerEntry{80, 88};
    static constexpr QSize kSpeakerEntryNarrow{60, 76};
    static constexpr QRgb kStripBackground = 0xDE000000;  // black at 87 %

    // Sidebar: main 7 parts, column 3 parts.
    static constexpr int kSidebarMainParts = 7;
    static constexpr int kSidebarColumnParts = 3;
    static constexpr int kSidebarMargin = 8;
    static constexpr int kSidebarEntryHeight = 100;

    // The L layouts.
    static constexpr int kLStripHeight = 70;
    static constexpr int kLStripPadding = 8;
    static constexpr int kLStripGap = 6;
    static constexpr int kLStripEntryWidth = 100;
    static constexpr int kLColumnWidth = 120;
    static constexpr int kLColumnPadding = 6;
    static constexpr int kLColumnEntryHeight = 72;
    static constexpr int kLMainMargin = 8;
    static constexpr int kLMainInnerMargin = 4;

    // Surround.
    static constexpr int kSurroundSideWidth = 100;
    static constexpr int kSurroundStripHeight = 70;
    static constexpr int kSurroundEdge = 8;
    static constexpr int kSurroundBesideSide = 108;   // 8 + 100
    static constexpr int kSurroundBesideStrip = 78;   // 8 + 70
    static constexpr int kSurroundStripEntryWidth = 120;
    static constexpr int kSurroundColumnEntryHeight = 90;
    static constexpr int kSurroundGap = 6;

    // Grid.
    static constexpr int kGridGap = 8;
    static constexpr int kGridMinCellWidth = 160;  // below this the grid scrolls instead

    static constexpr int kSpinnerSize = 36;

    explicit RoomLayoutView(RoomTiles& tiles, QWidget* parent = nullptr);
    ~RoomLayoutView() override;

    // Fills the layout from |state|; tile requests go to the tiles' current pass.
    void build(const MeetingRoomState& state, const QString& layoutId, bool wide);
    RoomLayoutKind kind() const { return kind_; }
    // The main area's widget (a tile or a monitor tile), null when none.
    QWidget* mainWidget() const { return main_; }
    bool showsSpinner() const;
    int gridColumnCount() const { return gridColumns_; }
    // Where the tile or monitor tile |widget| lies, in this view's coordinates; empty when it is
    // not placed here.
    QRect placeOf(const QWidget* widget) const;
    // Every tile placed, main first, then the regions in their order.
    QList<QWidget*> placedTiles() const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void relayout();
    QRect contentRect() const;
    void hideAllStrips();

    RoomTiles& tiles_;
    RoomLayoutKind kind_ = RoomLayoutKind::Grid;
    bool wide_ = true;
    QPointer<QWidget> main_;
    QWidget* mainHolder_ = nullptr;  // parent of the main tile
    BusySpinner* spinner_ = nullptr;
    // Grid, then strips and columns; which of them a layout uses is its own.
    TileStrip* grid_ = nullptr;
    TileStrip* top_ = nullptr;
    TileStrip* bottom_ = nullptr;
    TileStrip* left_ = nullptr;
    TileStrip* right_ = nullptr;
    int gridColumns_ = 1;
    int gridEntries_ = 0;
};

}  // namespace app
