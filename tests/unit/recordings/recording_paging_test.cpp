#include <gtest/gtest.h>

#include "features/meeting/pages/recording_list_paging.h"

namespace app {
namespace {

using Body = RecordingListPaging::Body;
using Footer = RecordingListPaging::Footer;

QList<RecordingModel> recordings(int count, qint64 firstId = 1) {
    QList<RecordingModel> list;
    for (int i = 0; i < count; ++i) {
        RecordingModel r;
        r.id = firstId + i;
        list.append(r);
    }
    return list;
}

// Refreshes, then keeps paging while a scroll to the end asks for more; what the server holds is
// |total| recordings served twenty at a time.
TEST(RecordingListPaging, PagesThroughTheServerTotal) {
    struct Case {
        int total;
        std::vector<int> pageSizes;  // received per page, the first page first
        std::vector<bool> hasMoreAfter;
    };
    const Case cases[] = {
        {45, {20, 20, 5}, {true, true, false}},
        {20, {20}, {false}},
        {21, {20, 1}, {true, false}},
        {0, {0}, {false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.total);
        RecordingListPaging p;
        p.beginRefresh();
        EXPECT_EQ(p.body(), Body::Loading);
        p.refreshSucceeded(recordings(c.pageSizes[0]), c.total);
        EXPECT_EQ(p.page, 1);
        EXPECT_EQ(p.hasMore, c.hasMoreAfter[0]);
        for (size_t i = 1; i < c.pageSizes.size(); ++i) {
            ASSERT_TRUE(p.wantsMore(1000, 1000));
            const int generation = p.generation;
            EXPECT_EQ(p.beginLoadMore(), int(i) + 1) << "the next page number";
            EXPECT_EQ(p.footer(), Footer::Spinner);
            EXPECT_FALSE(p.wantsMore(1000, 1000)) << "one further page at a time";
            ASSERT_TRUE(p.loadMoreSucceeded(
                generation, recordings(c.pageSizes[i], p.items.size() + 1), c.total));
            EXPECT_EQ(p.page, int(i) + 1);
            EXPECT_EQ(p.hasMore, c.hasMoreAfter[i]);
        }
        EXPECT_EQ(p.items.size(), std::min(c.total, 45));
        EXPECT_FALSE(p.wantsMore(1000, 1000)) << "nothing is asked for after the last page";
        if (c.total == 0) {
            EXPECT_EQ(p.body(), Body::Empty);
        } else {
            EXPECT_EQ(p.body(), Body::List);
            EXPECT_EQ(p.footer(), Footer::NoMore);
            EXPECT_EQ(p.items.last().id, c.total) << "pages are appended in order";
        }
    }
}

TEST(RecordingListPaging, AsksForMoreOnlyNearTheEndWhileIdle) {
    struct Case {
        int offset;
        int maxExtent;
        bool wanted;
    };
    const Case cases[] = {
        {800, 1000, true},  // exactly 200 from the end
        {799, 1000, false},
        {0, 100, true},  // a short list counts as at its end once it scrolls
        {1000, 1000, true},
    };
    RecordingListPaging p;
    p.refreshSucceeded(recordings(20), 45);
    for (const Case& c : cases)
        EXPECT_EQ(p.wantsMore(c.offset, c.maxExtent), c.wanted) << c.offset << "/" << c.maxExtent;
    p.loading = true;
    EXPECT_FALSE(p.wantsMore(1000, 1000)) << "not during a first load";
}

TEST(RecordingListPaging, AFailedRefreshShowsAnErrorOnlyOverAnEmptyList) {
    RecordingListPaging empty;
    empty.beginRefresh();
    empty.refreshFailed(QStringLiteral("offline"));
    EXPECT_EQ(empty.body(), Body::Error);
    EXPECT_EQ(empty.error, QStringLiteral("offline"));
    empty.beginRefresh();
    EXPECT_EQ(empty.body(), Body::Loading) << "retry clears the error";
    EXPECT_FALSE(empty.error);

    RecordingListPaging shown;
    shown.refreshSucceeded(recordings(20), 45);
    shown.beginRefresh();
    EXPECT_EQ(shown.body(), Body::List) << "a refresh over a list keeps showing it";
    shown.refreshFailed(QStringLiteral("offline"));
    EXPECT_EQ(shown.body(), Body::List);
    EXPECT_EQ(shown.items.size(), 20);
    EXPECT_TRUE(shown.hasMore);
}

TEST(RecordingListPaging, AFailedFurtherPageIsAskedForAgain) {
    RecordingListPaging p;
    p.refreshSucceeded(recordings(20), 45);
    const int generation = p.generation;
    EXPECT_EQ(p.beginLoadMore(), 2);
    p.loadMoreFailed(generation);
    EXPECT_EQ(p.footer(), Footer::Nothing);
    EXPECT_EQ(p.page, 1);
    EXPECT_TRUE(p.wantsMore(1000, 1000));
    EXPECT_EQ(p.beginLoadMore(), 2) << "the same page again";
}

TEST(RecordingListPaging, AFurtherPageOfTheListBeforeARefreshIsDropped) {
    RecordingListPaging p;
    p.refreshSucceeded(recordings(20), 45);
    const int before = p.generation;
    p.beginLoadMore();
    p.beginRefresh();
    p.refreshSucceeded(recordings(20), 45);
    // Page 2 of the earlier list arrives last: appending it would list it twice over page 1.
    EXPECT_FALSE(p.loadMoreSucceeded(before, recordings(20, 21), 45));
    EXPECT_EQ(p.items.size(), 20);
    EXPECT_EQ(p.page, 1);
    EXPECT_EQ(p.beginLoadMore(), 2) << "paging starts again from page 2";
}

// After pages 1-3, a refresh over the shown list: a scroll meanwhile asks for nothing (page 4 of
// the old list would follow the new page 1), and paging then starts again from page 2.
TEST(RecordingListPaging, NoFurtherPageIsAskedForWhileARefreshRuns) {
    RecordingListPaging p;
    p.beginRefresh();
    p.refreshSucceeded(recordings(20), 80);
    for (int next = 2; next <= 3; ++next) {
        const int generation = p.generation;
        ASSERT_EQ(p.beginLoadMore(), next);
        ASSERT_TRUE(p.loadMoreSucceeded(generation, recordings(20, p.items.size() + 1), 80));
    }
    ASSERT_EQ(p.items.size(), 60);
    p.beginRefresh();
    EXPECT_EQ(p.body(), Body::List);
    EXPECT_FALSE(p.wantsMore(1000, 1000)) << "not while the refresh runs";
    // Two refreshes at once: paging waits for both.
    p.beginRefresh();
    p.refreshSucceeded(recordings(20), 80);
    EXPECT_FALSE(p.wantsMore(1000, 1000));
    p.refreshFailed(QStringLiteral("offline"));
    ASSERT_TRUE(p.wantsMore(1000, 1000));
    EXPECT_EQ(p.beginLoadMore(), 2);
}

}  // namespace
}  // namespace app
