/*
 * Turns a room state and a layout id into placed tiles, in two stages. build() picks the layout
 * kind, requests the tiles from RoomTiles, hands them to the strips and shows or hides each
 * region. relayout() then works out the geometry from the stored kind, the width flag and the
 * strips' hidden state, so visibility has to be settled before it runs. A resize repeats only the
 * second stage and requests no tiles.
 */
#include "features/meeting/widgets/video/room_layout_view.h"

#include <QPaintEvent>
#include <QPainter>
#include <utility>

#include "features/meeting/providers/meeting_room_state.h"
#include "features/meeting/widgets/video/room_tiles.h"
#include "features/meeting/widgets/video/tile_strip.h"
#include "features/meeting/widgets/video/video_tile.h"
#include "shared/widgets/busy_spinner.h"

namespace app {

namespace {

// At 6 degrees every 16 ms a full turn takes 60 steps, a little under a second.
constexpr int kSpinnerStepMs = 16;
constexpr int kSpinnerStepDegrees = 6;

// The prefix differs per layout, so user 42 is "ltop-main-42" in one and "surround-main-42" in
// another, and a layout switch makes a new main tile. Neither equals the thumbnail key "p-42", so
// one participant can have a main tile and a thumbnail in the same pass.
QString mainKey(const QString& prefix, qint64 userId) { return prefix + QString::number(userId); }

}  // namespace

RoomLayoutView::RoomLayoutView(RoomTiles& tiles, QWidget* parent) : QWidget(parent), tiles_(tiles) {
    setObjectName(QStringLiteral("RoomLayoutView"));
    // Qt no longer clears the background with this attribute set, so paintEvent() has to cover
    // every exposed pixel itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    mainHolder_ = new QWidget(this);
    grid_ = new TileStrip(TileStrip::Flow::Grid, this);
    top_ = new TileStrip(TileStrip::Flow::Row, this);
    bottom_ = new TileStrip(TileStrip::Flow::Row, this);
    left_ = new TileStrip(TileStrip::Flow::Column, this);
    right_ = new TileStrip(TileStrip::Flow::Column, this);
    spinner_ = new BusySpinner(kSpinnerSize, Qt::white, kSpinnerStepMs, kSpinnerStepDegrees, this);
    // relayout() takes a strip that is not hidden as present. Hiding them here keeps a resize that
    // comes before the first build() from reserving space for empty regions.
    hideAllStrips();
    spinner_->hide();
}

RoomLayoutView::~RoomLayoutView() = default;

void RoomLayoutView::hideAllStrips() {
    for (TileStrip* s : {grid_, top_, bottom_, left_, right_}) s->hide();
}

// isHidden() reports the explicit hide flag, so the answer is right even while this view or its
// window is not on screen; isVisible() would say false then. relayout() tests the strips the same
// way for the same reason.
bool RoomLayoutView::showsSpinner() const { return !spinner_->isHidden(); }

void RoomLayoutView::build(const MeetingRoomState& state, const QString& layoutId, bool wide) {
    using R = RoomLayoutRules;
    wide_ = wide;
    kind_ = R::layoutKind(layoutId, wide);
    // The Sidebar case never turns the spinner on, while Speaker does for an empty list. The
    // switch of kind therefore gives an empty room its waiting sign, and drops the empty side
    // column too.
    if (kind_ == RoomLayoutKind::Sidebar && state.participants.isEmpty()) kind_ = RoomLayoutKind::Speaker;

    // Only the pointer is dropped. If this pass does not ask for the old main tile again,
    // RoomTiles::endPass() hides it and schedules its deletion.
    main_ = nullptr;
    QList<QWidget*> grid, top, bottom, left, right;
    bool spinner = false;
    const QList<CameraPlayItem> thumbCams = R::thumbCameras(state);

    const auto thumbs = [&](const QList<ParticipantModel>& list, QWidget* parent) {
        QList<QWidget*> out;
        for (const auto& p : list) out.append(tiles_.participantThumb(state, p, parent));
        return out;
    };
    const auto cams = [&](QWidget* parent) {
        QList<QWidget*> out;
        for (const auto& c : thumbCams) out.append(tiles_.monitorThumbTile(state, c, parent));
        return out;
    };
    // The main area: the spotlit source, else the main participant.
    const auto buildMain = [&](const std::optional<ParticipantModel>& main, const QString& key) {
        // A spotlit camera wins over the main participant, and |key| then goes unused because
        // monitorMainTile() derives its own from the channel id.
        if (const auto cam = R::spotCamera(state)) {
            main_ = tiles_.monitorMainTile(state, *cam, mainHolder_);
        } else if (main) {
            main_ = tiles_.mainTile(state, *main, key, mainHolder_);
        }
    };
    // The layouts led by the main one of the ordered participants; the spinner turns while there
    // is nobody yet.
    const auto orderedWithMain = [&](const QString& keyPrefix) {
        auto list = R::orderedParticipants(state);
        auto main = R::mainParticipant(state, list);
        // Has to be read before the return moves |list| into the pair, since a moved-from list may
        // be empty.
        spinner = list.isEmpty();
        if (main) buildMain(main, mainKey(keyPrefix, main->userId));
        return std::pair{std::move(list), std::move(main)};
    };

    // Thumbnails are keyed by user id alone, so the strips must not share a participant: a second
    // request returns the same widget and moves it to the later region, in the order top, right,
    // bottom, left.
    const auto place = [&](const R::Strips& strips) {
        top = thumbs(strips.top, top_->content());
        right = thumbs(strips.right, right_->content());
        bottom = thumbs(strips.bottom, bottom_->content());
        left = thumbs(strips.left, left_->content());
        // With no side chosen for cameras, no camera thumbnails are requested; otherwise they
        // follow the participants on that one side.
        if (!strips.cameras) return;
        switch (*strips.cameras) {
        case R::Side::top: top += cams(top_->content()); break;
        case R::Side::right: right += cams(right_->content()); break;
        case R::Side::bottom: bottom += cams(bottom_->content()); break;
        case R::Side::left: left += cams(left_->content()); break;
        }
    };

    switch (kind_) {
    case RoomLayoutKind::Grid: {
        for (const auto& p : R::gridParticipants(state, layoutId)) {
            grid.append(tiles_.participantCell(state, p, grid_->content()));
        }
        // The grid has no main area, so it takes all active cameras rather than the thumbnail
        // selection, placed after the participants.
        for (const auto& c : state.activeCameras) grid.append(tiles_.monitorCell(state, c, grid_->content()));
        gridEntries_ = int(grid.size());
        // The column count depends on participants and cameras together, within the layout's own
        // limit. It is stored because relayout() needs it again on every resize.
        gridColumns_ = R::gridColumns(gridEntries_, R::gridSize(layoutId).maxColumns);
        break;
    }
    case RoomLayoutKind::Speaker: {
        const auto list = R::orderedParticipants(state);
        const auto main = R::mainParticipant(state, list);
        spinner = list.isEmpty();
        if (main) {
            // The width mode is part of the key: user 42 is "main-42-true" when wide and
            // "main-42-false" when narrow, so crossing between the two makes a new main tile
            // instead of reusing the old one.
            buildMain(main, QStringLiteral("main-%1-%2").arg(main->userId).arg(wide ? "true" : "false"));
        } else {
            // With nobody in the list a spotlit camera can still fill the main area. The empty key
            // is harmless, as only the participant branch reads it.
            buildMain(main, {});
        }
        place(R::strips(kind_, state, list, main));
        break;
    }
    case RoomLayoutKind::Sidebar: {
        // Uses the participants in the state's own order, not the ordered list of the other
        // layouts. It cannot be empty here, since an empty room was turned into Speaker above.
        const auto& list = state.participants;
        const auto main = R::mainParticipant(state, list);
        if (main) buildMain(main, mainKey(QStringLiteral("sidebar-main-"), main->userId));
        place(R::strips(kind_, state, list, main));
        break;
    }
    case RoomLayoutKind::LTop: {
        const auto [list, main] = orderedWithMain(QStringLiteral("ltop-main-"));
        place(R::strips(kind_, state, list, main));
        break;
    }
    case RoomLayoutKind::LBottom: {
        const auto [list, main] = orderedWithMain(QStringLiteral("lbottom-main-"));
        place(R::strips(kind_, state, list, main));
        break;
    }
    case RoomLayoutKind::Surround: {
        const auto [list, main] = orderedWithMain(QStringLiteral("surround-main-"));
        place(R::strips(kind_, state, list, main));
        break;
    }
    }

    // All five strips are set, also those this kind does not use: an empty list clears out the
    // tiles left from the previous layout.
    grid_->setEntries(grid);
    top_->setEntries(top);
    bottom_->setEntries(bottom);
    left_->setEntries(left);
    right_->setEntries(right);
    grid_->setVisible(kind_ == RoomLayoutKind::Grid);
    // Sidebar's column stays even when empty; the other regions only with entries.
    top_->setVisible(!top.isEmpty());
    bottom_->setVisible(!bottom.isEmpty());
    left_->setVisible(!left.isEmpty());
    right_->setVisible(!right.isEmpty() || kind_ == RoomLayoutKind::Sidebar);
    spinner_->setVisible(spinner);
    // The grid fills the whole content area by itself, so the holder would only get in its way.
    mainHolder_->setVisible(kind_ != RoomLayoutKind::Grid);
    relayout();
    update();
}

// The area left between the overlaid bars, the same for all layout kinds. A wide view of 1000x800
// gives 1000x630 starting at y 58 (800 - 58 - 112); a narrow one of 400x800 gives 400x678 starting
// at the top.
QRect RoomLayoutView::contentRect() const {
    if (!wide_) return rect().adjusted(0, 0, 0, -kNarrowSpeakerBottomClear);
    return rect().adjusted(0, kWideTopClear, 0, -kWideBottomClear);
}

// The strips are shared by all layout kinds, so each case sets every property of the strips it
// uses instead of relying on what the last kind left behind.
void RoomLayoutView::relayout() {
    const QRect c = contentRect();
    QRect mainRect;

    switch (kind_) {
    case RoomLayoutKind::Grid:
        grid_->setPadding(kGridGap);
        grid_->setGap(kGridGap);
        grid_->setGridColumns(gridColumns_, kGridMinCellWidth);
        grid_->setGeometry(c);
        grid_->arrange();
        break;
    case RoomLayoutKind::Speaker: {
        // A hidden strip counts as height 0 and the main area takes its room. With content 630
        // high in wide mode, a shown strip leaves 630 - 96 = 534 for the main tile.
        const int stripH = bottom_->isHidden() ? 0 : (wide_ ? kSpeakerStripHeight : kSpeakerStripHeightNarrow);
        const QSize entry = wide_ ? kSpeakerEntry : kSpeakerEntryNarrow;
        mainRect = QRect(c.left(), c.top(), c.width(), c.height() - stripH);
        bottom_->setBackground(QColor::fromRgba(kStripBackground));
        bottom_->setEntryExtent(entry.width(), entry.height());
        bottom_->setLengthPadding(kSpeakerStripInset);
        bottom_->setAcrossOffset(kSpeakerEntryTop);
        bottom_->setPadding(0);
        bottom_->setGap(kSpeakerEntryGap);
        // QRect::bottom() is top + height - 1, hence the + 1. For content from y 58 with height
        // 630, the strip starts at 687 + 1 - 96 = 592, exactly where the main area ends.
        bottom_->setGeometry(c.left(), c.bottom() + 1 - stripH, c.width(), stripH);
        break;
    }
    case RoomLayoutKind::Sidebar: {
        // Multiplying before the integer division keeps the 7 to 3 split exact to the pixel. A
        // width of 1005 gives a column of 301, and the main part takes the remaining 704, so no
        // gap is left by rounding.
        const int colW = c.width() * kSidebarColumnParts / (kSidebarMainParts + kSidebarColumnParts);
        const QRect mainPart(c.left(), c.top(), c.width() - colW, c.height());
        mainRect = mainPart.adjusted(kSidebarMargin, kSidebarMargin, -kSidebarMargin, -kSidebarMargin);
        right_->setBackground(Qt::transparent);
        right_->setEntryExtent(kSidebarEntryHeight);
        right_->setPadding(kSidebarMargin);
        right_->setLengthPadding(kSidebarMargin);
        right_->setAcrossOffset(kSidebarMargin);
        right_->setGap(kSidebarMargin);
        right_->setGeometry(c.right() + 1 - colW, c.top(), colW, c.height());
        break;
    }
    case RoomLayoutKind::LTop: {
        // The column runs the full content height, while the strip and the main area share what is
        // left of it. Without a column that part grows to the full width.
        const int colW = right_->isHidden() ? 0 : kLColumnWidth;
        const QRect leftPart(c.left(), c.top(), c.width() - colW, c.height());
        const int stripH = top_->isHidden() ? 0 : kLStripHeight;
        top_->setBackground(Qt::transparent);
        top_->setEntryExtent(kLStripEntryWidth);
        top_->setPadding(kLStripPadding);
        top_->setLengthPadding(kLStripPadding);
        top_->setAcrossOffset(kLStripPadding);
        top_->setGap(kLStripGap);
        top_->setGeometry(leftPart.left(), leftPart.top(), leftPart.width(), stripH);
        // A shown strip replaces the top margin instead of adding to it. For content 1000x630 with
        // strip and column, the main area is 880 - 8 - 4 = 868 wide and 630 - 70 - 8 = 552 high;
        // without the strip it is 630 - 8 - 8 = 614 high. The smaller 4 px margin is on the
        // column's side.
        mainRect = QRect(leftPart.left() + kLMainMargin, leftPart.top() + (stripH ? stripH : kLMainMargin),
                         leftPart.width() - kLMainMargin - kLMainInnerMargin,
                         leftPart.height() - (stripH ? stripH : kLMainMargin) - kLMainMargin);
        right_->setBackground(Qt::transparent);
        right_->setEntryExtent(kLColumnEntryHeight);
        right_->setPadding(kLColumnPadding);
        right_->setLengthPadding(kLColumnPadding);
        right_->setAcrossOffset(kLColumnPadding);
        right_->setGap(kLColumnPadding);
        right_->setGeometry(c.right() + 1 - colW, c.top(), colW, c.height());
        break;
    }
    case RoomLayoutKind::LBottom: {
        const int colW = right_->isHidden() ? 0 : kLColumnWidth;
        const QRect leftPart(c.left(), c.top(), c.width() - colW, c.height());
        const int stripH = bottom_->isHidden() ? 0 : kLStripHeight;
        // The mirror of LTop: the top margin is fixed and the strip's height comes off the lower
        // end, so the main size is the same but it starts 8 px below the content's top.
        mainRect = QRect(leftPart.left() + kLMainMargin, leftPart.top() + kLMainMargin,
                         leftPart.width() - kLMainMargin - kLMainInnerMargin,
                         leftPart.height() - kLMainMargin - (stripH ? stripH : kLMainMargin));
        bottom_->setBackground(Qt::transparent);
        bottom_->setEntryExtent(kLStripEntryWidth);
        bottom_->setPadding(kLStripPadding);
        bottom_->setLengthPadding(kLStripPadding);
        bottom_->setAcrossOffset(kLStripPadding);
        bottom_->setGap(kLStripGap);
        bottom_->setGeometry(leftPart.left(), leftPart.bottom() + 1 - stripH, leftPart.width(), stripH);
        right_->setBackground(Qt::transparent);
        right_->setEntryExtent(kLColumnEntryHeight);
        right_->setPadding(kLColumnPadding);
        right_->setLengthPadding(kLColumnPadding);
        right_->setAcrossOffset(kLColumnPadding);
        right_->setGap(kLColumnPadding);
        right_->setGeometry(c.right() + 1 - colW, c.top(), colW, c.height());
        break;
    }
    case RoomLayoutKind::Surround: {
        const bool hasLeft = !left_->isHidden();
        const bool hasTop = !top_->isHidden();
        const bool hasRight = !right_->isHidden();
        const bool hasBottom = !bottom_->isHidden();
        // Each side is decided on its own: a shown neighbour takes 108 or 78 px, a missing one
        // just the 8 px edge. Content of 1000x630 leaves 784x474 with all four present, and
        // 884x614 with only the left column.
        mainRect = c.adjusted(hasLeft ? kSurroundBesideSide : kSurroundEdge,
                              hasTop ? kSurroundBesideStrip : kSurroundEdge,
                              -(hasRight ? kSurroundBesideSide : kSurroundEdge),
                              -(hasBottom ? kSurroundBesideStrip : kSurroundEdge));
        for (TileStrip* s : {top_, bottom_}) {
            s->setBackground(Qt::transparent);
            s->setEntryExtent(kSurroundStripEntryWidth);
            s->setPadding(0);
            s->setLengthPadding(0);
            s->setAcrossOffset(0);
            s->setGap(kSurroundGap);
        }
        // The strips and columns keep these insets even when a neighbour is hidden. Only the main
        // area grows into free sides, so a strip does not shift when a column comes or goes.
        const int stripW = c.width() - 2 * kSurroundBesideSide;
        top_->setGeometry(c.left() + kSurroundBesideSide, c.top() + kSurroundEdge, stripW, kSurroundStripHeight);
        bottom_->setGeometry(c.left() + kSurroundBesideSide, c.bottom() + 1 - kSurroundEdge - kSurroundStripHeight,
                             stripW, kSurroundStripHeight);
        // The side columns do not scroll: what does not fit is cut off at the column's end.
        const int colH = c.height() - 2 * kSurroundBesideStrip;
        for (TileStrip* s : {left_, right_}) {
            s->setBackground(Qt::transparent);
            s->setScrolling(false);
            s->setEntryExtent(kSurroundColumnEntryHeight);
            s->setPadding(0);
            s->setLengthPadding(0);
            s->setAcrossOffset(0);
            s->setGap(kSurroundGap);
        }
        left_->setGeometry(c.left() + kSurroundEdge, c.top() + kSurroundBesideStrip, kSurroundSideWidth, colH);
        right_->setGeometry(c.right() + 1 - kSurroundEdge - kSurroundSideWidth, c.top() + kSurroundBesideStrip,
                            kSurroundSideWidth, colH);
        break;
    }
    }
    // Surround turns scrolling off on the shared side columns, so every other kind has to turn it
    // back on, or a Sidebar or L column shown afterwards could not scroll.
    if (kind_ != RoomLayoutKind::Surround) {
        left_->setScrolling(true);
        right_->setScrolling(true);
    }
    for (TileStrip* s : {grid_, top_, bottom_, left_, right_}) s->arrange();

    mainHolder_->setGeometry(mainRect);
    // main_ is a QPointer because RoomTiles, not this view, decides when the tile is deleted; it
    // may have become null since the last build().
    if (main_) main_->setGeometry(mainHolder_->rect());
    // The grid never sets mainRect, which leaves it invalid, so the spinner is centred on the
    // content area instead. Half of its 36 px size is taken off to turn a centre into a top left
    // corner.
    spinner_->move(mainRect.isValid() ? mainRect.center() - QPoint(kSpinnerSize / 2, kSpinnerSize / 2)
                                      : c.center() - QPoint(kSpinnerSize / 2, kSpinnerSize / 2));
    spinner_->raise();
}

// mapTo() requires this view to be an ancestor of the widget, so a null, hidden or foreign widget
// is turned away first with an empty rectangle.
QRect RoomLayoutView::placeOf(const QWidget* widget) const {
    if (!widget || widget->isHidden() || !isAncestorOf(widget)) return {};
    return QRect(widget->mapTo(this, QPoint(0, 0)), widget->size());
}

QList<QWidget*> RoomLayoutView::placedTiles() const {
    QList<QWidget*> out;
    if (main_) out.append(main_);
    for (TileStrip* s : {grid_, top_, right_, bottom_, left_}) {
        if (s->isHidden()) continue;
        // Entries can be null when a tile was deleted after the last build(), so they are checked
        // before being listed.
        for (const auto& e : s->entries()) {
            if (e) out.append(e);
        }
    }
    return out;
}

void RoomLayoutView::resizeEvent(QResizeEvent*) { relayout(); }

void RoomLayoutView::paintEvent(QPaintEvent* event) {
    // Fills only the exposed part. Without it the gaps between tiles would show stale pixels, as
    // the view is marked opaque.
    QPainter p(this);
    p.fillRect(event->rect(), Qt::black);
}

}  // namespace app
