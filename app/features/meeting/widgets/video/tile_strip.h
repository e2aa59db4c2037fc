#pragma once

#include <QColor>
#include <QList>
#include <QPointer>
#include <QScrollArea>
#include <QSize>

namespace app {

// A row or column of tiles of one size, or a grid of equal cells, that scrolls along its length
// when the tiles do not fit (or clips them when scrolling is off). The tiles stay owned by
// RoomTiles; the strip only places them inside its content widget.
class TileStrip : public QScrollArea {
    Q_OBJECT
public:
    enum class Flow { Row, Column, Grid };

    explicit TileStrip(Flow flow, QWidget* parent = nullptr);

    QWidget* content() const { return content_; }
    void setEntries(const QList<QWidget*>& entries);
    const QList<QPointer<QWidget>>& entries() const { return entries_; }

    // Row: entries of |extent| width (height: the strip's less the padding, unless given);
    // column: |extent| height (width: the strip's less the padding, unless given).
    void setEntryExtent(int extent, int across = 0);
    void setPadding(int padding) { padding_ = padding; }
    // Distance from the start of the across axis (for rows: the top) instead of the padding.
    void setAcrossOffset(int offset) { acrossOffset_ = offset; }
    void setLengthPadding(int padding) { lengthPadding_ = padding; }
    void setGap(int gap) { gap_ = gap; }
    void setBackground(QColor color);
    void setScrolling(bool scrolling);
    // Grid: the number of columns and the smallest cell width before it scrolls.
    void setGridColumns(int columns, int minCellWidth);

    void arrange();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void arrangeGrid();

    Flow flow_;
    QWidget* content_;
    QList<QPointer<QWidget>> entries_;
    int extent_ = 0;
    int across_ = 0;
    int padding_ = 0;
    int lengthPadding_ = -1;  // -1: same as padding
    int acrossOffset_ = -1;   // -1: same as padding
    int gap_ = 0;
    int columns_ = 1;
    int minCellWidth_ = 0;
    QColor background_ = Qt::transparent;
};

}  // namespace app
