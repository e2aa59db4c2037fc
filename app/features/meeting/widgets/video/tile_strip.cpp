/*
 * Lays out a list of tiles in a row, a column or a centred 16:9 grid inside a scroll area.
 * setEntries() and a resize both end in arrange(), which places the tiles by hand and makes the
 * content widget at least as large as the viewport. The setters for extent and grid columns only
 * store values, so they have to come before setEntries() to count in that pass. Tiles are
 * positioned but not reparented here, so they should already be children of the content widget.
 */
#include "features/meeting/widgets/video/tile_strip.h"

#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>

namespace app {

TileStrip::TileStrip(Flow flow, QWidget* parent)
    : QScrollArea(parent), flow_(flow), content_(new QWidget) {
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(false);
    setHorizontalScrollBarPolicy(flow == Flow::Row ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(flow == Flow::Row ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
    content_->setAutoFillBackground(false);
    // The style sheet below finds these two widgets by object name, so the names must match its
    // selectors.
    content_->setObjectName(QStringLiteral("tileStripContent"));
    viewport()->setObjectName(QStringLiteral("tileStripViewport"));
    setWidget(content_);
    // The application's style sheet paints scroll areas in the light theme; the room is dark, so
    // the strip is see-through (its colour is painted below) with thin light bars. Set once: a new
    // style sheet would polish every tile inside again.
    setStyleSheet(QStringLiteral(
        "QScrollArea { background: transparent; border: none; }"
        "QWidget#tileStripViewport, QWidget#tileStripContent { background: transparent; }"
        "QScrollBar { background: transparent; width: 6px; height: 6px; margin: 0; }"
        "QScrollBar::handle { background: rgba(255, 255, 255, 70); border-radius: 3px;"
        " min-width: 24px; min-height: 24px; }"
        "QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; }"
        "QScrollBar::add-page, QScrollBar::sub-page { background: transparent; }"));

}

void TileStrip::setEntries(const QList<QWidget*>& entries) {
    entries_.clear();
    for (QWidget* entry : entries) {
        if (entry) entries_.append(entry);
    }
    arrange();
}

void TileStrip::setEntryExtent(int extent, int across) {
    extent_ = extent;
    across_ = across;
}

void TileStrip::setBackground(QColor color) {
    if (background_ == color) return;
    background_ = color;
    // The colour is painted on the viewport, so that is the widget to repaint.
    viewport()->update();
}

void TileStrip::paintEvent(QPaintEvent* event) {
    // Called for the viewport: the strip's own colour under the tiles.
    if (background_.alpha() == 0) return;
    QPainter p(viewport());
    p.fillRect(event->rect(), background_);
}

void TileStrip::setScrolling(bool scrolling) {
    const auto along = scrolling ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff;
    setHorizontalScrollBarPolicy(flow_ == Flow::Row ? along : Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(flow_ == Flow::Row ? Qt::ScrollBarAlwaysOff : along);
}

void TileStrip::setGridColumns(int columns, int minCellWidth) {
    columns_ = std::max(1, columns);
    minCellWidth_ = minCellWidth;
}

void TileStrip::resizeEvent(QResizeEvent* event) {
    QScrollArea::resizeEvent(event);
    arrange();
}

void TileStrip::arrange() {
    if (flow_ == Flow::Grid) {
        arrangeGrid();
        return;
    }
    const QSize view = viewport()->size();
    // A negative length padding or across offset means that the general padding applies.
    const int lengthPad = lengthPadding_ < 0 ? padding_ : lengthPadding_;
    const int acrossStart = acrossOffset_ < 0 ? padding_ : acrossOffset_;
    const int n = int(entries_.size());
    // Three entries of 80 with gap 6 and padding 10 make 20 + 240 + 12 = 272.
    const int length = n == 0 ? 0 : 2 * lengthPad + n * extent_ + (n - 1) * gap_;
    if (flow_ == Flow::Row) {
        const int h = across_ > 0 ? across_ : std::max(0, view.height() - acrossStart - padding_);
        content_->resize(std::max(length, view.width()), view.height());
        for (int i = 0; i < n; ++i) {
            // A null entry leaves its place empty, since positions go by index.
            if (QWidget* w = entries_[i]) w->setGeometry(lengthPad + i * (extent_ + gap_), acrossStart, extent_, h);
        }
    } else {
        const int w = across_ > 0 ? across_ : std::max(0, view.width() - acrossStart - padding_);
        content_->resize(view.width(), std::max(length, view.height()));
        for (int i = 0; i < n; ++i) {
            if (QWidget* e = entries_[i]) e->setGeometry(acrossStart, lengthPad + i * (extent_ + gap_), w, extent_);
        }
    }
}

void TileStrip::arrangeGrid() {
    const QSize view = viewport()->size();
    const int n = int(entries_.size());
    const int cols = std::max(1, columns_);
    // Rounds up: 7 entries in 3 columns take 3 rows.
    const int rows = n == 0 ? 0 : (n + cols - 1) / cols;
    // As wide as the columns allow, narrower when that lets every row fit the height, but never
    // below the smallest width: then the grid scrolls.
    const int byWidth = std::max(1, (view.width() - 2 * padding_ - (cols - 1) * gap_) / cols);
    int cellW = byWidth;
    if (rows > 0) {
        // Two rows in a height of 400 with padding and gap 8 get 188 each, which allows a width of
        // 334. If the columns allow 500, cells become 334 wide; if they allow 300, cells stay at
        // 300.
        const int byHeight = ((view.height() - 2 * padding_ - (rows - 1) * gap_) / rows) * 16 / 9;
        // The smallest width is itself capped by byWidth, so enforcing it makes the grid taller
        // than the view, not wider.
        cellW = std::min(byWidth, std::max(byHeight, std::min(byWidth, minCellWidth_)));
    }
    const int cellH = cellW * 9 / 16;
    const int gridW = cols * cellW + (cols - 1) * gap_;
    const int gridH = rows == 0 ? 0 : rows * cellH + (rows - 1) * gap_;
    const int totalH = gridH + 2 * padding_;
    content_->resize(view.width(), std::max(totalH, view.height()));
    const int x0 = std::max(padding_, (view.width() - gridW) / 2);
    // A grid taller than the view would give a negative start here; it begins at the padding
    // instead and scrolls.
    const int y0 = std::max(padding_, (view.height() - gridH) / 2);
    for (int i = 0; i < n; ++i) {
        const int r = i / cols;
        const int c = i % cols;
        // A short last row is centred under the full ones.
        const int inRow = (r == rows - 1) ? n - r * cols : cols;
        // With 7 entries in 3 columns, cells 100 wide and gap 10, the last row holds one tile and
        // moves right by 2 * 110 / 2 = 110, under the middle column.
        const int rowX = x0 + (cols - inRow) * (cellW + gap_) / 2;
        if (QWidget* w = entries_[i]) w->setGeometry(rowX + c * (cellW + gap_), y0 + r * (cellH + gap_), cellW, cellH);
    }
}

}  // namespace app
