/*
 * Drives a LazyRowColumn inside a scroll area and checks which row widgets exist after scrolling,
 * after a new list and while a row has the keyboard. The row helpers make labels that carry their
 * index as text, so the tests can read back from the column's children what was built and in which
 * order. Geometry and building depend on Qt's events, so the tests process events after a change
 * before they check its settled state.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <QScrollArea>
#include <QPointer>
#include <QScrollBar>
#include <QTest>
#include <algorithm>

#include "shared/widgets/lazy_row_column.h"

namespace app {
namespace {

// One screen holds 200 / 20 = 10 rows, and the full list is 1000 * 20 = 20000 pixels high, so the
// column is far taller than what it may build at once.
constexpr int kRowHeight = 20;
constexpr int kViewportHeight = 200;
constexpr int kRows = 1000;

// Rows named by their index; |keyBase| 0 gives keyless rows, otherwise row i has key keyBase + i.
QList<LazyRowColumn::Row> rows(int count, quint64 keyBase = 0, int* builds = nullptr) {
    QList<LazyRowColumn::Row> out;
    for (int i = 0; i < count; ++i) {
        out.append({.height = kRowHeight,
                    .key = keyBase ? keyBase + quint64(i) : 0,
                    .build = [i, builds](QWidget* parent) -> QWidget* {
                        // The pointer is stored in the row's build function, so the counter must
                        // outlive the rows that may still be built.
                        if (builds) ++*builds;
                        auto* label = new QLabel(QString::number(i), parent);
                        label->setObjectName(QStringLiteral("row%1").arg(i));
                        return label;
                    }});
    }
    return out;
}

QList<int> builtIndices(const LazyRowColumn& column) {
    QList<int> out;
    // Direct children are listed in the order of the column's child list, not sorted here. That is
    // why the tests can check with is_sorted that the column keeps its widgets in row order.
    for (const QLabel* label : column.findChildren<QLabel*>(Qt::FindDirectChildrenOnly))
        out.append(label->text().toInt());
    return out;
}

class LazyRowColumnTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Being resizable, the area gives the column the viewport's width and at least its height.
        // Without a frame the viewport is exactly kViewportHeight high, which the row arithmetic
        // in the tests relies on.
        area_.setWidgetResizable(true);
        area_.setFrameShape(QFrame::NoFrame);
        area_.resize(300, kViewportHeight);
        column_ = new LazyRowColumn;
        // The scroll area takes ownership of the column, so the fixture does not delete it.
        area_.setWidget(column_);
        area_.show();
        QApplication::processEvents();
    }

    void scrollTo(int y) {
        area_.verticalScrollBar()->setValue(y);
        QApplication::processEvents();
    }

    QScrollArea area_;
    LazyRowColumn* column_ = nullptr;
};

TEST_F(LazyRowColumnTest, BuildsOnlyTheRowsAroundTheViewAsItScrolls) {
    column_->setRows(rows(kRows));
    QApplication::processEvents();
    EXPECT_EQ(column_->height(), kRows * kRowHeight);
    // The screen and one more below it: 20 rows.
    const int screenRows = kViewportHeight / kRowHeight;
    QList<int> expected;
    // The view ends at y = 200 and the extra screen at y = 400. Row 20 starts exactly at 400 and
    // counts as built, so the list runs from 0 to 20 inclusive.
    for (int i = 0; i <= 2 * screenRows; ++i) expected.append(i);
    EXPECT_EQ(builtIndices(*column_), expected);

    // In the middle: a screen around it, in row order; those far above are let go.
    scrollTo(500 * kRowHeight);
    const QList<int> built = builtIndices(*column_);
    ASSERT_FALSE(built.isEmpty());
    EXPECT_TRUE(std::is_sorted(built.cbegin(), built.cend()));
    // The view shows rows 500 to 509. One screen above starts at row 490 and one below ends at row
    // 520, so at least that range must be built.
    EXPECT_LE(built.first(), 500 - screenRows);
    EXPECT_GE(built.last(), 500 + 2 * screenRows);
    EXPECT_FALSE(built.contains(0));
    // An upper limit of 80 rows, not an exact count: the column may keep some rows beyond the
    // required range, but not all that it passed.
    EXPECT_LE(built.size(), 8 * screenRows);
    QWidget* row = column_->builtRow(505);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->geometry(), QRect(0, 505 * kRowHeight, column_->width(), kRowHeight));
    // The last pixel of row 505, y = 10100 + 19 = 10119, still belongs to it; row 506 starts at
    // 10120.
    EXPECT_EQ(column_->rowAt(505 * kRowHeight + kRowHeight - 1), 505);

    scrollTo(area_.verticalScrollBar()->maximum());
    EXPECT_TRUE(builtIndices(*column_).contains(kRows - 1));
}

TEST_F(LazyRowColumnTest, ANewListKeepsTheWidgetsOfRowsWithTheSameKey) {
    int builds = 0;
    column_->setRows(rows(50, 1000, &builds));
    // Read before events are processed, so the rows counted here were built within setRows itself.
    const int first = builds;

    struct Case {
        const char* what;
        QList<LazyRowColumn::Row> next;
        int keptAt;  // where row 3's widget is in the new list; -1: it is gone
    };
    // The same keys one row lower: the widget moves with its key.
    QList<LazyRowColumn::Row> shifted = rows(1, 1);
    // Key 1003 stood at index 3 and now stands at index 4, behind the new row with key 1. Its
    // widget must therefore end up at y = 4 * 20 = 80.
    shifted.append(rows(50, 1000));
    const Case cases[] = {
        {"same keys", rows(50, 1000), 3},
        {"shifted by a row", shifted, 4},
        {"other keys", rows(50, 5000), -1},
        {"no keys", rows(50), -1},
    };
    EXPECT_GT(first, 0);
    for (const Case& c : cases) {
        // Each case starts again from keys 1000 to 1049, so the result does not depend on the list
        // the case before left behind.
        column_->setRows(rows(50, 1000));
        // A QPointer turns null when its widget is deleted, which lets the check below tell a
        // deleted widget from one that was merely dropped.
        QPointer<QWidget> before = column_->builtRow(3);
        ASSERT_TRUE(before) << c.what;
        column_->setRows(c.next);
        QApplication::processEvents();
        // processEvents() does not carry out deleteLater() requests here, as no event loop is
        // running; they have to be sent explicitly.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (c.keptAt >= 0) {
            EXPECT_EQ(column_->builtRow(c.keptAt), before.get()) << c.what;
            EXPECT_EQ(before->y(), c.keptAt * kRowHeight) << c.what;
        } else {
            EXPECT_FALSE(before) << c.what;  // deleted once its events were over
        }
        // Only the rows of the new list are in the column, in their order.
        const QList<int> built = builtIndices(*column_);
        // Equal numbers mean that no widget of the old list is left among the children.
        EXPECT_EQ(built.size(), column_->builtCount()) << c.what;
        EXPECT_TRUE(std::is_sorted(built.cbegin(), built.cend())) << c.what;
    }
}

TEST_F(LazyRowColumnTest, AShorterListShrinksTheColumnAndAnEmptyOneBuildsNothing) {
    column_->setRows(rows(kRows));
    // Scrolls to y = 6000, far beyond the 100 pixels of the next list, so the column also has to
    // cope with a view position that no longer exists.
    scrollTo(300 * kRowHeight);
    column_->setRows(rows(5));
    QApplication::processEvents();
    EXPECT_EQ(column_->minimumHeight(), 5 * kRowHeight);
    EXPECT_EQ(column_->height(), kViewportHeight);  // the scroll area fills its viewport
    EXPECT_EQ(builtIndices(*column_), (QList<int>{0, 1, 2, 3, 4}));
    column_->setRows({});
    QApplication::processEvents();
    EXPECT_TRUE(builtIndices(*column_).isEmpty());
    EXPECT_EQ(column_->rowAt(0), -1);
}

TEST_F(LazyRowColumnTest, ARowHoldingTheKeyboardStaysWhenScrolledFarAway) {
    QList<LazyRowColumn::Row> list = rows(kRows);
    list[2].build = [](QWidget* parent) -> QWidget* {
        auto* label = new QLabel(QStringLiteral("2"), parent);
        label->setFocusPolicy(Qt::StrongFocus);
        return label;
    };
    column_->setRows(list);
    area_.activateWindow();
    // A widget reports hasFocus() only in the active window, so the test cannot go on before
    // activation.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&area_));
    QWidget* focused = column_->builtRow(2);
    ASSERT_NE(focused, nullptr);
    focused->setFocus();
    ASSERT_TRUE(focused->hasFocus());
    scrollTo(800 * kRowHeight);
    EXPECT_EQ(column_->builtRow(2), focused);
    // Row 3 is the counterpart: it lies just as far away but has no focus, so it must be gone.
    EXPECT_EQ(column_->builtRow(3), nullptr);
}

// Every row takes the keyboard; row i has key keyBase + i.
QList<LazyRowColumn::Row> focusableRows(int count, quint64 keyBase) {
    QList<LazyRowColumn::Row> out = rows(count, keyBase);
    for (LazyRowColumn::Row& row : out) {
        // The old function is copied into the capture before the assignment replaces it, so the
        // new one can still call it.
        row.build = [build = row.build](QWidget* parent) -> QWidget* {
            QWidget* widget = build(parent);
            widget->setFocusPolicy(Qt::StrongFocus);
            return widget;
        };
    }
    return out;
}

TEST_F(LazyRowColumnTest, ARebuiltRowHoldingTheKeyboardKeepsTheFocusAndTheScrollPosition) {
    column_->setRows(focusableRows(kRows, 1000));
    area_.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&area_));
    scrollTo(100 * kRowHeight);
    QWidget* focused = column_->builtRow(104);
    ASSERT_NE(focused, nullptr);
    focused->setFocus();
    ASSERT_TRUE(focused->hasFocus());
    // The view starts at y = 2000 and shows rows 100 to 109, so row 104 is visible and focusing it
    // needs no scrolling.
    const int position = area_.verticalScrollBar()->value();

    // Every row changed (other keys): the focused one is let go with the rest.
    column_->setRows(focusableRows(kRows, 5000));
    QApplication::processEvents();
    EXPECT_EQ(area_.verticalScrollBar()->value(), position);
    QWidget* now = column_->builtRow(104);
    ASSERT_NE(now, nullptr);
    EXPECT_NE(now, focused);
    // The new widget at the same index must take over the focus, although no key links it to the
    // old one.
    EXPECT_TRUE(now->hasFocus());
}

TEST(LazyRowColumnTabOrder, TabGoesFromTheFieldAboveThroughTheBuiltRowsInOrderToTheButtonBelow) {
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* field = new QLineEdit(&window);
    layout->addWidget(field);
    auto* area = new QScrollArea(&window);
    area->setWidgetResizable(true);
    area->setFixedHeight(kViewportHeight);
    auto* column = new LazyRowColumn;
    area->setWidget(column);
    layout->addWidget(area);
    auto* button = new QPushButton(QStringLiteral("after"), &window);
    layout->addWidget(button);
    window.show();
    QApplication::processEvents();
    column->setRows(focusableRows(kRows, 1000));
    QApplication::processEvents();

    struct Case {
        const char* what;
        int scrollRows;
    };
    // Scrolling away and back builds the top rows anew, after the others already stand in the chain.
    const Case cases[] = {{"first list", -1}, {"far down", 500}, {"back at the top", 0}};
    for (const Case& c : cases) {
        // A scrollRows of -1 leaves the view where it is, to check the chain right after the first
        // list.
        if (c.scrollRows >= 0) {
            area->verticalScrollBar()->setValue(c.scrollRows * kRowHeight);
            QApplication::processEvents();
        }
        QList<QWidget*> chain;
        // The focus chain is a ring, so the walk ends when it is back at the field. The scroll
        // area accepts Tab itself and is left out, as are widgets that Tab does not stop at.
        for (QWidget* w = field->nextInFocusChain(); w != field; w = w->nextInFocusChain()) {
            if ((w->focusPolicy() & Qt::TabFocus) && w != area) chain.append(w);
        }
        QList<QWidget*> expected;
        for (int i = 0; i < kRows; ++i) {
            if (QWidget* row = column->builtRow(i)) expected.append(row);
        }
        expected.append(button);
        EXPECT_EQ(chain, expected) << c.what;
    }
}

}  // namespace
}  // namespace app
