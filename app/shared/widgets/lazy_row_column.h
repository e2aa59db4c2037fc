#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <map>
#include <memory>

namespace app {

// A column of fixed-height rows, the widget of a scroll area, that builds only the rows on screen
// and a little around them (nothing while it is outside a scroll area): a list of thousands costs the rows' descriptions and the
// widgets of a few screens. Rows are built as they scroll into view and let go once far away.
// Built rows are children in row order, so that the focus chain and child lists follow the list.
class LazyRowColumn : public QWidget {
    Q_OBJECT
public:
    // Rows are built this many screens above and below the visible part...
    static constexpr double kBuildAheadScreens = 1.0;
    // ...and let go once they are further than this.
    static constexpr double kKeepScreens = 3.0;

    struct Row {
        int height = 0;
        // Rows of the next list with the key of a built row take over its widget unbuilt; 0 never
        // matches. The key says everything the widget shows.
        quint64 key = 0;
        std::function<QWidget*(QWidget* parent)> build;
    };

    explicit LazyRowColumn(QWidget* parent = nullptr);
    ~LazyRowColumn() override;

    void setRows(QList<Row> rows);
    int rowCount() const { return int(rows_.size()); }
    // The widget of row |index| when it is built, else null.
    QWidget* builtRow(int index) const;
    int builtCount() const { return int(built_.size()); }
    // The top of row |index| in the column.
    int rowTop(int index) const;
    // The row at |y| in the column, or -1.
    int rowAt(int y) const;

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void replaceRows(QList<Row> rows);
    void refocus(int index, const QString& id);
    void watchViewport();
    void buildInView();
    void place(int index, QWidget* widget);
    void restack();
    void letGo(QWidget* widget);

    QList<Row> rows_;
    QList<int> tops_;  // rows_.size() + 1 entries: each row's top, then the total height
    std::map<int, QWidget*> built_;
    QPointer<QWidget> viewport_;
    // Rows let go wait here, out of the column's children, until they are deleted.
    std::unique_ptr<QWidget> released_;
};

}  // namespace app
