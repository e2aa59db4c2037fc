/*
 * Drives a MeetingListNotifier against a FakeMeetingLister and checks the three lists, the loading
 * flag and the error it publishes. A reload asks for four statuses at once, then sorts the replies
 * into ongoing, upcoming and history, the last joining ended and cancelled meetings. If one reply
 * fails, the lists shown before stay and an error is set. Tests edit the fake's table first, then
 * await refresh(), then read state().
 */
#include <gtest/gtest.h>

#include <QTimeZone>

#include "core/i18n/i18n.h"
#include "features/meeting/providers/meeting_list_notifier.h"
#include "tests/support/await.h"
#include "tests/support/screens.h"
#include "tests/support/test_paths.h"
#include "tests/unit/meeting_list/fake_meeting_lister.h"

namespace app::testing {
namespace {

using testing_support::await;
namespace st = meeting_status;

const QDateTime kBase = QDateTime(QDate(2024, 3, 5), QTime(6, 0), Qt::UTC);

// Hours relative to kBase, negative for the past: at(5) is 11:00 UTC on the 5th and at(-24) is
// 06:00 on the 4th.
QDateTime at(int hours) {
    return kBase.addSecs(qint64(hours) * 3600);
}

// Reduces a list to its ids in order, so one comparison checks both membership and sorting.
QList<qint64> ids(const QList<MeetingModel>& meetings) {
    QList<qint64> out;
    for (const MeetingModel& m : meetings) out.append(m.id);
    return out;
}

// The server's answers of a full reload: two ongoing in server order, three upcoming and two each
// of ended and cancelled meetings, all out of order.
QHash<int, ListerAnswer> fullAnswers() {
    return {
        {st::kInProgress, {.list = {meeting(1, st::kInProgress, at(2)), meeting(2, st::kInProgress, at(0))}}},
        {st::kScheduled,
         {.list = {meeting(3, st::kScheduled, at(5)), meeting(4, st::kScheduled, at(3)),
                   meeting(5, st::kScheduled, at(4))}}},
        {st::kEnded, {.list = {meeting(6, st::kEnded, at(-24)), meeting(7, st::kEnded, at(-3))}}},
        {st::kCancelled,
         {.list = {meeting(8, st::kCancelled, at(-2)), meeting(9, st::kCancelled, at(-48))}}},
    };
}

// Ongoing keeps the server's order, although meeting 1 starts two hours after meeting 2. Upcoming
// runs from the earliest start: hours 3, 4, 5 give 4, 5, 3. History merges two replies with the
// latest start first: hours -2, -3, -24, -48 give 8, 7, 6, 9.
const QList<qint64> kOngoing{1, 2};
const QList<qint64> kUpcoming{4, 5, 3};
const QList<qint64> kHistory{8, 7, 6, 9};

// Loads the translations once per suite, because error texts are built from them and compared with
// app::tr.
class MeetingListNotifierTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        testing_support::setUpScreens(testing_support::sourcePath(QUENLO_I18N_DIR),
                                      testing_support::buildPath(QUENLO_SCREENS_DIR));
    }
    static void TearDownTestSuite() { testing_support::tearDownScreens(); }

    // Brings the notifier to a known full state. The assertion is fatal for this helper alone, so
    // the calling test would still carry on after a failure.
    void loadFull() {
        fake_.answers = fullAnswers();
        await(notifier_.refresh());
        ASSERT_EQ(ids(notifier_.state().ongoing), kOngoing);
    }

    // Declared before the notifier, whose lister captures a pointer to this object. It is thereby
    // built first and destroyed last.
    FakeMeetingLister fake_;
    MeetingListNotifier notifier_{fake_.lister()};
};

// One reload: what was shown before it, how the replies differ from the full set, and what must be
// shown after. The expected error is a function because the cases are built before the suite loads
// the translations it looks up.
struct ReloadCase {
    const char* name;
    bool listsShownBefore;
    std::function<void(QHash<int, ListerAnswer>&)> change;
    QList<qint64> ongoing, upcoming, history;
    // What the error says of the failure; none: no error.
    std::function<QString()> errorMentions;
};

// A failed request is told in the system's own words, never by what the failure says of itself.
const auto kNetworkError = [] { return app::tr(QStringLiteral("common.networkError")); };
const auto kRefusal = [] { return QStringLiteral("refused here"); };

class MeetingListReloadTable : public MeetingListNotifierTest,
                               public ::testing::WithParamInterface<ReloadCase> {};

// A single failure discards the whole reload. In "ongoingFailsAtFirstLoad" three statuses are
// answered properly, yet all three lists stay empty; with lists shown before, they stay complete.
TEST_P(MeetingListReloadTable, GroupsOrdersAndKeepsTheListsOnAFailure) {
    const ReloadCase& c = GetParam();
    if (c.listsShownBefore) loadFull();
    QHash<int, ListerAnswer> answers = fullAnswers();
    c.change(answers);
    fake_.answers = answers;
    await(notifier_.refresh());

    const MeetingListState& s = notifier_.state();
    EXPECT_EQ(ids(s.ongoing), c.ongoing);
    EXPECT_EQ(ids(s.upcoming), c.upcoming);
    EXPECT_EQ(ids(s.history), c.history);
    EXPECT_FALSE(s.isLoading);
    // An empty function converts to false and means that no error is expected.
    if (c.errorMentions) {
        ASSERT_TRUE(s.error.has_value());
        EXPECT_TRUE(s.error->contains(c.errorMentions())) << s.error->toStdString();
        EXPECT_FALSE(s.error->contains(QStringLiteral("link down"))) << s.error->toStdString();
        // Filling the placeholder with an empty string yields the fixed beginning of the message,
        // which the reason then follows.
        EXPECT_TRUE(s.error->startsWith(app::tr(QStringLiteral("meeting.loadFailed"), {QString()})))
            << s.error->toStdString();
    } else {
        // The streamed part is evaluated only if the expectation fails, and then the error has a
        // value, so the dereference never meets an empty optional.
        EXPECT_FALSE(s.error.has_value()) << s.error->toStdString();
    }
}

// Builds the change for one status. It edits the existing entry, so the other three keep their
// full replies.
const auto fail = [](int status) {
    return [status](QHash<int, ListerAnswer>& a) { a[status].networkFailure = QStringLiteral("link down"); };
};
const auto refuse = [](int status) {
    return [status](QHash<int, ListerAnswer>& a) { a[status].refusedCode = 59999; };
};

INSTANTIATE_TEST_SUITE_P(
    Cases, MeetingListReloadTable,
    ::testing::Values(
        ReloadCase{"allAnswered", false, [](auto&) {}, kOngoing, kUpcoming, kHistory, nullptr},
        ReloadCase{"cancelledFailsWhileShown", true, fail(st::kCancelled), kOngoing, kUpcoming,
                   kHistory, kNetworkError},
        ReloadCase{"ongoingFailsAtFirstLoad", false, fail(st::kInProgress), {}, {}, {},
                   kNetworkError},
        // A refused group would otherwise look like "no meetings".
        ReloadCase{"upcomingRefusedWhileShown", true, refuse(st::kScheduled), kOngoing, kUpcoming,
                   kHistory, kRefusal},
        ReloadCase{"allRefusedAtFirstLoad", false,
                   [](QHash<int, ListerAnswer>& a) {
                       for (int s : {1, 2, 3, 4}) a[s].refusedCode = 59999;
                   },
                   {}, {}, {}, kRefusal}),
    [](const auto& info) { return std::string(info.param.name); });

// Proves that the requests run side by side. If the notifier waited for one before sending the
// next, the second call would log one answer already given instead of 0.
TEST_F(MeetingListNotifierTest, TheFourStatusesAreAskedForTogetherWhileTheShownListsStay) {
    loadFull();
    // The first load left four calls and four answers behind; both must be cleared for the counts
    // below to start at 0.
    fake_.calls.clear();
    fake_.answered = 0;
    // The coroutine starts at once and runs to its first suspension, so the loading flag and all
    // four calls can be checked before any reply arrives.
    QCoro::Task<void> reload = notifier_.refresh();
    EXPECT_TRUE(notifier_.state().isLoading);
    EXPECT_EQ(ids(notifier_.state().upcoming), kUpcoming);
    ASSERT_EQ(fake_.calls.size(), 4);
    const QList<int> statuses{st::kInProgress, st::kScheduled, st::kEnded, st::kCancelled};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(fake_.calls[i].status, statuses[i]);
        EXPECT_EQ(fake_.calls[i].pageSize, MeetingListNotifier::kPageSize);
        EXPECT_EQ(fake_.calls[i].answeredBefore, 0) << "request " << i << " waited for another";
    }
    // The reload must be finished within the test, since it still uses the notifier and the fake
    // owned by the fixture.
    await(std::move(reload));
    EXPECT_FALSE(notifier_.state().isLoading);
}

struct AddCase {
    const char* name;
    int status;
    int startHours;
    QList<qint64> ongoing, upcoming;
    bool errorCleared;
};

class MeetingListAddTable : public MeetingListNotifierTest,
                            public ::testing::WithParamInterface<AddCase> {};

// Adding starts from a state with an error, to show that a successful insertion clears it while an
// ignored meeting leaves everything as it was, error included.
TEST_P(MeetingListAddTable, PutsTheMeetingIntoItsGroup) {
    const AddCase& c = GetParam();
    loadFull();
    // A failed reload leaves the lists and an error behind.
    fake_.answers[st::kEnded].networkFailure = QStringLiteral("down");
    await(notifier_.refresh());
    ASSERT_TRUE(notifier_.state().error);

    notifier_.addMeeting(meeting(50, c.status, at(c.startHours)));
    const MeetingListState& s = notifier_.state();
    EXPECT_EQ(ids(s.ongoing), c.ongoing);
    EXPECT_EQ(ids(s.upcoming), c.upcoming);
    EXPECT_EQ(ids(s.history), kHistory);
    EXPECT_EQ(!s.error.has_value(), c.errorCleared);
}

// Upcoming meetings start at hours 3, 4 and 5, so one at hour 4 lands after meeting 4 and ahead of
// meeting 5, which starts at the same time. An ongoing meeting goes to the front whatever its
// start. Ended and cancelled ones are added to no list, not even history.
INSTANTIATE_TEST_SUITE_P(
    Cases, MeetingListAddTable,
    ::testing::Values(
        AddCase{"upcomingBetweenTwo", st::kScheduled, 4, kOngoing, {4, 50, 5, 3}, true},
        AddCase{"upcomingFirst", st::kScheduled, 1, kOngoing, {50, 4, 5, 3}, true},
        AddCase{"ongoingInFront", st::kInProgress, 9, {50, 1, 2}, kUpcoming, true},
        AddCase{"endedNowhere", st::kEnded, 4, kOngoing, kUpcoming, false},
        AddCase{"cancelledNowhere", st::kCancelled, 4, kOngoing, kUpcoming, false}),
    [](const auto& info) { return std::string(info.param.name); });

// An added meeting is local until the server lists it. The fake's replies don't contain 50, so the
// reload must drop it instead of merging.
TEST_F(MeetingListNotifierTest, AReloadAfterAnAdditionShowsTheServersListsOnly) {
    loadFull();
    notifier_.addMeeting(meeting(50, st::kScheduled, at(1)));
    ASSERT_EQ(notifier_.state().upcoming.size(), 4);
    await(notifier_.refresh());
    EXPECT_EQ(ids(notifier_.state().upcoming), kUpcoming);
}

// The error is the exception among the fields: an omitted list or loading flag keeps its value,
// while an omitted error is reset. The empty copy therefore keeps one history entry and the
// loading flag but has no error.
TEST(MeetingListStateTest, CopyWithKeepsTheListsAndDropsTheErrorUnlessGiven) {
    MeetingListState s;
    EXPECT_TRUE(s.isEmpty());
    s = s.copyWith({.history = QList<MeetingModel>{meeting(1, st::kEnded, at(0))},
                    .isLoading = true,
                    .error = QStringLiteral("x")});
    EXPECT_FALSE(s.isEmpty());
    EXPECT_EQ(s.error, QStringLiteral("x"));
    s = s.copyWith({});
    EXPECT_EQ(s.history.size(), 1);
    EXPECT_TRUE(s.isLoading);
    EXPECT_FALSE(s.error.has_value());
}

}  // namespace
}  // namespace app::testing
