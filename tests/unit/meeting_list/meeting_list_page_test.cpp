/*
 * Drives the meetings tab end to end: a real page widget in a window, a provider container wired
 * to the fixture's dio_, and a scripted test server behind it. A test fills or scripts the server,
 * shows the page, waits for the load to end, and then acts through clicks, emitted signals or
 * sub-window messages. Results are read from the page's widgets, the providers' state and the
 * server's request log. One load of the tab makes four GET /meetings requests, which is why
 * reloads are counted in fours.
 */
#include <gtest/gtest.h>

#include <functional>

#include <QAbstractScrollArea>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QWheelEvent>

#include "core/i18n/i18n.h"
#include "core/network/dio_client.h"
#include "core/window/sub_window_bus.h"
#include "engine/state/provider_container.h"
#include "features/meeting/pages/create_meeting_page.h"
#include "features/meeting/pages/join_by_code_dialog.h"
#include "features/meeting/pages/meeting_list_page.h"
#include "features/meeting/pages/meeting_password_prompt.h"
#include "features/meeting/pages/qr_code_share_page.h"
#include "features/meeting/providers/active_meeting.h"
#include "features/meeting/providers/meeting_list_notifier.h"
#include "features/meeting/widgets/camera_sources/share_camera_source_dialog.h"
#include "features/meeting/widgets/meeting_list/meeting_action_tile.h"
#include "features/meeting/widgets/meeting_list/meeting_card.h"
#include "features/meeting/widgets/meeting_list/meeting_row.h"
#include "shared/widgets/pull_to_refresh.h"
#include "tests/server/meeting_store.h"
#include "tests/support/fixtures/im/signed_in_server_test.h"
#include "tests/support/screens.h"
#include "tests/support/test_paths.h"

namespace app::testing {
namespace {

using testing_support::waitUntil;
using testserver::Script;
namespace ts = testserver::meeting_status;

const QString kScreens = testing_support::buildPath(QUENLO_SCREENS_DIR);
// Both sizes lie well clear of the 900 pixel width where the page turns wide: 420 gives cards,
// 1100 gives rows.
constexpr QSize kNarrow{420, 760};
constexpr QSize kWide{1100, 760};
constexpr auto kCode = "123456789";
constexpr auto kPassword = "246810";

// Takes the expected wording from the app's own translations, so the checks follow the loaded
// texts instead of repeating them.
QString t(const char* key, const QVariantList& args = {}) {
    return app::tr(QLatin1String(key), args);
}

// Alice's meetings tab over the test server: six meetings of every status at fixed hours of
// today, or whatever a test scripts instead.
class MeetingListPageTest : public SignedInServerTest {
protected:
    // GoogleTest runs this once per suite. The table fixtures below inherit it, so each of those
    // suites sets up the screens for itself.
    static void SetUpTestSuite() {
        testing_support::setUpScreens(testing_support::sourcePath(QUENLO_I18N_DIR), kScreens);
    }
    static void TearDownTestSuite() { testing_support::tearDownScreens(); }

    void SetUp() override {
        SignedInServerTest::SetUp();
        // A fatal assertion in the base SetUp returns from that function alone, so the failure has
        // to be checked here before dio_ is used.
        if (HasFatalFailure()) return;
        container_ = std::make_unique<engine::ProviderContainer>(
            std::vector<engine::Override>{dioProvider.overrideWithValue(dio_)});
    }

    void TearDown() override {
        // The page was built on the container, so the window owning the page goes first; the other
        // order would leave the page alive with its container gone.
        window_.reset();
        container_.reset();
        // The hooks are static and would outlive the test. The hook test installs lambdas that
        // capture its local lists by reference, and those are gone by now.
        MeetingListPage::setShareHandler({});
        MeetingListPage::setCameraSourceHandler({});
        SignedInServerTest::TearDown();
    }

    // Local time on the day the test runs. Callers shift it by days, so today(10).addDays(1) is
    // ten o'clock tomorrow and a scheduled meeting lies in the future whatever the hour of the
    // run.
    static QDateTime today(int hour, int minute = 0) {
        return QDateTime(QDate::currentDate(), QTime(hour, minute));
    }

    // Puts a meeting straight into the server's store, hosted by Bob and not by the signed-in
    // user, and returns the id the store gave it. No request is made, so the request counts are
    // left alone.
    qint64 add(const char* title, int status, QDateTime start, std::optional<QDateTime> end = {},
               const QString& password = {}, const QString& code = {}) {
        testserver::Meeting m;
        m.title = QString::fromUtf8(title);
        // Without a given code the counter makes a distinct one, 500000001 for the first and
        // 500000002 for the next, which can't clash with kCode.
        m.code = code.isEmpty() ? QString::number(500000000 + ++added_) : code;
        m.hostId = bob_;
        m.status = status;
        m.startAt = start;
        if (end) m.endAt = *end;
        if (status == ts::kInProgress || status == ts::kEnded) m.actualStartAt = start.toUTC();
        // 3725 seconds are 1 hour, 2 minutes and 5 seconds, so the actual end differs from the
        // planned one: 15:02:05 against 15:00 for the ended meeting of addAll().
        if (status == ts::kEnded) m.actualEndAt = start.addSecs(3725).toUTC();
        if (status == ts::kInProgress) {
            for (qint64 who : {bob_, carol_}) {
                testserver::MeetingMember member;
                member.userId = who;
                member.present = true;
                m.members.append(member);
            }
        }
        return server_.meetings().addMeeting(std::move(m), password).id;
    }

    // Two running meetings, two scheduled, one ended and one cancelled. The expected count of 6
    // and the status list {2, 2, 1, 1, 3, 4} further down depend on this set.
    void addAll() {
        add("周例会", ts::kInProgress, today(9), today(10), QString::fromLatin1(kPassword),
            QString::fromLatin1(kCode));
        const qint64 recorded =
            add("产品评审会 Product review with a very long title that does not fit",
                ts::kInProgress, today(8, 30));
        // add() has no argument for recording, so the flag is set on the stored meeting through
        // the returned id.
        server_.meetings().meeting(recorded)->recording = true;
        add("季度规划", ts::kScheduled, today(10).addDays(1), today(11, 30).addDays(1));
        add("一对一沟通", ts::kScheduled, today(15).addDays(2));
        add("需求评审", ts::kEnded, today(14).addDays(-1), today(15).addDays(-1));
        add("培训分享", ts::kCancelled, today(16).addDays(-2));
    }

    // Builds the page inside a new window that owns it; assigning window_ destroys an earlier
    // window together with its page. No layout ties the two, so a test that resizes the window
    // must resize the page as well. It returns without waiting for the load.
    MeetingListPage* show(QSize size) {
        window_ = std::make_unique<QWidget>();
        window_->resize(size);
        auto* page = new MeetingListPage(*container_, window_.get());
        page->setGeometry(QRect(QPoint(), size));
        window_->show();
        return page;
    }

    // True once the first load has ended with an error, with meetings or with nothing. An empty
    // list looks the same before and after a load, so there the four requests must have reached
    // the server too. A later reload can't be told from the first load this way, so tests wait for
    // those with conditions of their own.
    bool settled() {
        return waitUntil([&] {
            const MeetingListState& s = container_->readState(meetingListProvider);
            return !s.isLoading && (s.error || !s.isEmpty() || server_.requestCount("GET", "/meetings") >= 4);
        });
    }

    // A function that returns a value can't use ASSERT, so a test goes on after a failed wait. The
    // extra processEvents() lets pending events be handled before callers look up widgets.
    MeetingListPage* showLoaded(QSize size) {
        MeetingListPage* page = show(size);
        EXPECT_TRUE(settled());
        QCoreApplication::processEvents();
        return page;
    }

    // Searches the current content at every depth. A page without content gives an empty list, so
    // it counts as zero widgets.
    template <class W>
    QList<W*> all(MeetingListPage* page) {
        return page->content() ? page->content()->findChildren<W*>() : QList<W*>{};
    }

    // Null means no content, or no child of that type and name. Tests use the null itself to check
    // that something is not shown.
    template <class W = QWidget>
    W* named(MeetingListPage* page, const char* name) {
        return page->content() ? page->content()->findChild<W*>(QLatin1String(name)) : nullptr;
    }

    // ASSERT leaves only this function when the widget is missing: the failure is recorded and the
    // calling test runs on.
    static void tap(QWidget* w) {
        ASSERT_NE(w, nullptr);
        QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
        QCoreApplication::processEvents();
    }

    std::optional<ActiveMeeting> active() { return container_->readState(activeMeetingProvider); }

    // Declared ahead of window_: members are destroyed in reverse order, so the container outlives
    // the page even without the resets in TearDown.
    std::unique_ptr<engine::ProviderContainer> container_;
    std::unique_ptr<QWidget> window_;
    int added_ = 0;
};

// --- the body in its four states, narrow and wide ---------------------------------------------

enum class Fill { loading, error, empty, meetings };

// One row tells how the server is prepared, at what size the page is shown and what must then be
// seen. The name becomes part of the test's name and of the saved screen's, so it must be unique
// and hold only letters, digits and underscores.
struct StateCase {
    const char* name;
    Fill fill;
    QSize size;
    MeetingListPage::Body body;
    // Whether the quick meeting tile is expected: with the list body, even an empty one, but not
    // while loading or after a refusal.
    bool actions;
    int meetings;  // cards or rows
};

class MeetingListStateTable : public MeetingListPageTest,
                              public ::testing::WithParamInterface<StateCase> {};

// The server is prepared before show(), which sets the load going. Fill::empty needs no step of
// its own, since nothing is stored or scripted for it.
TEST_P(MeetingListStateTable, ShowsTheStateAndIsDrawn) {
    const StateCase& c = GetParam();
    if (c.fill == Fill::meetings) addAll();
    // Three seconds keep the load open while the loading body is checked. settled() would wait for
    // its end, so this case waits for isLoading instead.
    if (c.fill == Fill::loading) server_.script("GET", "/meetings", Script::delay(3000));
    if (c.fill == Fill::error)
        server_.script("GET", "/meetings", Script::reply(59999, QStringLiteral("服务维护中")));
    MeetingListPage* page = show(c.size);
    if (c.fill == Fill::loading) {
        ASSERT_TRUE(waitUntil([&] { return container_->readState(meetingListProvider).isLoading; }));
        QCoreApplication::processEvents();
    } else {
        ASSERT_TRUE(settled());
    }
    QCoreApplication::processEvents();

    EXPECT_EQ(page->body(), c.body);
    EXPECT_EQ(page->isWideLayout(), c.size.width() >= 900);
    EXPECT_EQ(named(page, "meetingQuick") != nullptr, c.actions);
    // The wide page draws rows and the narrow one cards, so the count is taken from the kind that
    // belongs to the layout.
    const int shown = page->isWideLayout() ? int(all<MeetingRow>(page).size())
                                           : int(all<MeetingCard>(page).size());
    EXPECT_EQ(shown, c.meetings);
    // A refused list is an error to retry, never an empty list.
    EXPECT_EQ(named(page, "meetingListEmpty") != nullptr, c.fill == Fill::empty);
    EXPECT_EQ(named(page, "meetingListRetry") != nullptr, c.fill == Fill::error);
    if (c.fill == Fill::error) {
        auto* text = named<QLabel>(page, "meetingListErrorText");
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(text->text(), t("meeting.loadFailed", {QStringLiteral("服务维护中")}));
    }
    if (page->isWideLayout() && c.body == MeetingListPage::Body::list) {
        EXPECT_NE(named(page, "meetingDateHeader"), nullptr);
        EXPECT_NE(named(page, "meetingMine"), nullptr);
    }
    testing_support::saveScreen(*window_, kScreens, (std::string("meeting_list_") + c.name).c_str());
}

// The last argument names the cases, so a failure reads ShowsTheStateAndIsDrawn/error_wide and not
// a bare index.
INSTANTIATE_TEST_SUITE_P(
    Cases, MeetingListStateTable,
    ::testing::Values(
        StateCase{"loading_narrow", Fill::loading, kNarrow, MeetingListPage::Body::loading, false, 0},
        StateCase{"loading_wide", Fill::loading, kWide, MeetingListPage::Body::loading, false, 0},
        StateCase{"error_narrow", Fill::error, kNarrow, MeetingListPage::Body::error, false, 0},
        StateCase{"error_wide", Fill::error, kWide, MeetingListPage::Body::error, false, 0},
        StateCase{"empty_narrow", Fill::empty, kNarrow, MeetingListPage::Body::list, true, 0},
        StateCase{"empty_wide", Fill::empty, kWide, MeetingListPage::Body::list, true, 0},
        StateCase{"meetings_narrow", Fill::meetings, kNarrow, MeetingListPage::Body::list, true, 6},
        StateCase{"meetings_wide", Fill::meetings, kWide, MeetingListPage::Body::list, true, 6}),
    [](const auto& info) { return std::string(info.param.name); });

// Needs the narrow size, where meetings are drawn as cards. Cards follow the order of the
// sections, so the indexes used below rest on the statuses set in addAll().
TEST_F(MeetingListPageTest, GroupsInOrderAndOffersJoinOnlyForOpenMeetings) {
    addAll();
    MeetingListPage* page = showLoaded(kNarrow);
    QStringList titles;
    for (QLabel* l : page->content()->findChildren<QLabel*>(QStringLiteral("meetingSectionTitle")))
        titles << l->text();
    EXPECT_EQ(titles, (QStringList{t("meeting.statusOngoing"), t("meeting.statusUpcoming"),
                                   t("meeting.history")}));
    const QList<MeetingCard*> cards = all<MeetingCard>(page);
    ASSERT_EQ(cards.size(), 6);
    QList<int> statuses;
    for (MeetingCard* c : cards) {
        statuses << c->meeting().status;
        // Status 1 is scheduled and 2 is running; 3 and 4 belong to the history section and offer
        // neither button.
        const bool open = c->meeting().status <= 2;
        EXPECT_EQ(c->joinButton() != nullptr, open) << c->meeting().title.toStdString();
        EXPECT_EQ(c->inviteButton() != nullptr, open);
    }
    EXPECT_EQ(statuses, (QList<int>{2, 2, 1, 1, 3, 4}));
    // cards[0] is the nine o'clock meeting with the password, cards[1] the 8:30 one being
    // recorded, so each mark is checked as present on one card and absent on the other.
    EXPECT_EQ(cards[0]->findChild<QWidget*>(QStringLiteral("meetingCardLock")) != nullptr, true);
    EXPECT_EQ(cards[1]->findChild<QWidget*>(QStringLiteral("meetingCardLock")), nullptr);
    EXPECT_EQ(cards[0]->findChild<QWidget*>(QStringLiteral("meetingCardRecording")), nullptr);
    EXPECT_NE(cards[1]->findChild<QWidget*>(QStringLiteral("meetingCardRecording")), nullptr);
}

TEST_F(MeetingListPageTest, RetryAfterARefusalLoadsTheListsAndAFailedReloadKeepsThem) {
    addAll();
    server_.script("GET", "/meetings", Script::reply(59999, QStringLiteral("忙")));
    MeetingListPage* page = showLoaded(kNarrow);
    ASSERT_EQ(page->body(), MeetingListPage::Body::error);

    // The refusal was scripted without a number of uses, so it is cleared before the retry.
    server_.clearScripts();
    tap(named(page, "meetingListRetry"));
    // Waits for the cards and not for settled(): right after the tap the state can still hold the
    // earlier error, which settled() accepts.
    ASSERT_TRUE(waitUntil([&] { return all<MeetingCard>(page).size() == 6; }));

    // The lists are shown: a failing reload leaves them without an error view.
    server_.script("GET", "/meetings", Script::dropConnection());
    tap(page->refreshButton());
    // The state carries the error and the kept lists together. The failure has to be seen here
    // first, since the page would show its lists before the reload failed as well.
    ASSERT_TRUE(waitUntil([&] { return container_->readState(meetingListProvider).error.has_value(); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(page->body(), MeetingListPage::Body::list);
    EXPECT_EQ(all<MeetingCard>(page).size(), 6);
    EXPECT_EQ(named(page, "meetingListErrorText"), nullptr);
}

// A wheel turn up while the lists are at their top is the pull: it reloads once, with the pull's
// spinner above the lists that stay; the error view takes no pull.
TEST_F(MeetingListPageTest, PullingTheListsDownReloadsThem) {
    // One wheel notch is 120 units, positive for a turn up, given as an angle with no pixel
    // distance. sendEvent delivers it before returning, so isRefreshing() can be checked on the
    // next line.
    const auto pull = [](MeetingListPage* page) {
        QWidget* viewport = page->pullFrame()->list()->viewport();
        const QPointF at(20, 20);
        QWheelEvent wheel(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(viewport, &wheel);
    };
    // A new container keeps the list state of one round out of the next. The window goes first
    // because its page was built on the old container.
    const auto fresh = [&] {
        window_.reset();
        container_ = std::make_unique<engine::ProviderContainer>(
            std::vector<engine::Override>{dioProvider.overrideWithValue(dio_)});
    };
    for (const QSize size : {kNarrow, kWide}) {
        SCOPED_TRACE(size.width());
        fresh();
        addAll();
        // Measured from here, because the count may already hold the requests of the size before;
        // settled(), with its fixed limit of 4, could then pass too soon.
        const int first = server_.requestCount("GET", "/meetings");
        MeetingListPage* page = show(size);
        ASSERT_TRUE(waitUntil([&] {
            return server_.requestCount("GET", "/meetings") == first + 4 &&
                   !container_->readState(meetingListProvider).isLoading;
        }));
        QCoreApplication::processEvents();
        ASSERT_EQ(page->body(), MeetingListPage::Body::list);
        const int before = server_.requestCount("GET", "/meetings");
        // Slows the four requests of one reload, which leaves time to see the spinner and to pull
        // again while the reload runs.
        server_.script("GET", "/meetings", Script::delay(300).withTimes(4));
        pull(page);
        EXPECT_TRUE(page->pullFrame()->isRefreshing());
        EXPECT_TRUE(page->pullFrame()->indicator()->isVisibleTo(page));
        pull(page);  // a second pull while the first runs adds nothing
        ASSERT_TRUE(waitUntil([&] { return !page->pullFrame()->isRefreshing(); }));
        EXPECT_FALSE(page->pullFrame()->indicator()->isVisibleTo(page));
        // Four more requests and not eight: the second pull started no reload.
        EXPECT_EQ(server_.requestCount("GET", "/meetings"), before + 4);
        EXPECT_EQ(page->body(), MeetingListPage::Body::list);
        server_.clearScripts();
        // Empties the store for the next size; otherwise addAll() would bring it to twelve
        // meetings, two of them with the same code.
        server_.meetings() = testserver::MeetingStore();
    }
    fresh();
    server_.script("GET", "/meetings", Script::reply(59999, QStringLiteral("忙")));
    MeetingListPage* failed = show(kNarrow);
    ASSERT_TRUE(waitUntil([&] { return failed->body() == MeetingListPage::Body::error; }));
    const int before = server_.requestCount("GET", "/meetings");
    pull(failed);
    EXPECT_FALSE(failed->pullFrame()->isRefreshing());
    // The absence of a request can't be waited for, so a short pause gives an unwanted one time to
    // arrive before the count.
    QTest::qWait(50);
    EXPECT_EQ(server_.requestCount("GET", "/meetings"), before);
}

// A prompt of the tab whose window goes while it is open ends with no answer, instead of
// waiting for ever.
TEST_F(MeetingListPageTest, APromptEndsWhenItsWindowGoes) {
    struct Case {
        const char* name;
        std::function<QCoro::Task<bool>(QWidget*)> open;  // true: it ended with an answer
    };
    const Case cases[] = {
        {"password",
         [](QWidget* w) -> QCoro::Task<bool> {
             co_return (co_await MeetingPasswordPrompt::ask(w)).has_value();
         }},
        {"join by code",
         [](QWidget* w) -> QCoro::Task<bool> {
             // No code is entered here, so an empty reply will do. As a local of the coroutine,
             // the lister stays alive while the dialog is awaited.
             MeetingLister none = [](int, int) -> QCoro::Task<MeetingListReply> { co_return {}; };
             co_return (co_await JoinByCodeDialog::open(w, none)).has_value();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto window = std::make_unique<QWidget>();
        window->resize(kNarrow);
        window->show();
        // Empty while the prompt is open, false once it ended without an answer, true if it gave
        // one.
        std::optional<bool> answered;
        // Values are passed as parameters and not captured: the lambda is a temporary that is gone
        // after this statement, while parameters live on in the coroutine's frame. Dropping the
        // returned QCoro task does not stop the coroutine, which sets answered later.
        [](std::function<QCoro::Task<bool>(QWidget*)> open, QWidget* w,
           std::optional<bool>& out) -> QCoro::Task<void> {
            out = co_await open(w);
        }(c.open, window.get(), answered);
        QCoreApplication::processEvents();
        EXPECT_FALSE(answered.has_value());
        window.reset();
        ASSERT_TRUE(
            waitUntil([&] { return answered.has_value(); }, std::chrono::milliseconds(2000)));
        EXPECT_FALSE(*answered);
    }
}

TEST_F(MeetingListPageTest, NineHundredPixelsIsWide) {
    MeetingListPage* page = showLoaded({900, 700});
    EXPECT_TRUE(page->isWideLayout());
    // One pixel less is narrow, so 900 itself belongs to the wide side. The page has no layout to
    // follow the window, hence the second resize.
    window_->resize(899, 700);
    page->resize(899, 700);
    QCoreApplication::processEvents();
    EXPECT_FALSE(page->isWideLayout());
    EXPECT_NE(named(page, "meetingQuick"), nullptr);
}

// --- quick meeting ----------------------------------------------------------------------------

TEST_F(MeetingListPageTest, AQuickMeetingIsCreatedOncePerTapAndOpened) {
    // Holds the first creation open for 400 ms, so a request from a further tap would overlap it.
    server_.script("POST", "/meetings", Script::delay(400).withTimes(1));
    MeetingListPage* page = showLoaded(kWide);
    auto* quick = named<MeetingActionTile>(page, "meetingQuick");
    ASSERT_NE(quick, nullptr);
    // The signal is emitted directly with no event loop turn in between, so the second and third
    // taps come before any reply can be handled.
    for (int i = 0; i < 3; ++i) emit quick->tapped();
    EXPECT_TRUE(page->isCreatingQuickMeeting());
    ASSERT_TRUE(waitUntil([&] { return active().has_value(); }));
    QTest::qWait(100);
    EXPECT_EQ(server_.requestCount("POST", "/meetings"), 1);
    const QJsonObject body = jsonBody(*lastRequest("POST", "/meetings"));
    EXPECT_EQ(body.value("title"), QJsonValue(QString()));
    EXPECT_EQ(body.value("meeting_type"), QJsonValue(1));
    EXPECT_FALSE(body.contains("end_at"));
    EXPECT_FALSE(body.contains("password"));
    const QList<const testserver::Meeting*> stored = server_.meetings().meetings();
    ASSERT_FALSE(stored.isEmpty());
    // The store was empty at the start, so its last meeting is the one the page created.
    EXPECT_EQ(active()->meetingId, stored.last()->id);
    EXPECT_EQ(active()->code, stored.last()->code);
    EXPECT_FALSE(active()->password.has_value());
    EXPECT_FALSE(page->isCreatingQuickMeeting());
}

// A failed quick meeting says why in the system's own words: the server's word for a refusal or
// in its error reply, else the network error; what the failure says of itself stays in the log.
TEST_F(MeetingListPageTest, AFailedQuickMeetingSaysWhyAndCanBeTriedAgain) {
    const auto networkError = [] { return app::tr(QStringLiteral("common.networkError")); };
    // Each reason differs from the one before, so a notice left by the previous case can't satisfy
    // the next wait. The 502 page is HTML and holds no server message, which leads to the network
    // error text.
    const struct {
        const char* name;
        Script script;
        std::function<QString()> reason;
    } cases[] = {
        {"refused", Script::reply(59999, QStringLiteral("额度已满")),
         [] { return QStringLiteral("额度已满"); }},
        {"error reply with a message",
         Script::status(500).withMessage(QStringLiteral("服务器繁忙")),
         [] { return QStringLiteral("服务器繁忙"); }},
        {"gateway page", Script::status(502).withRawBody("<html>Bad Gateway</html>"),
         networkError},
        {"refused again", Script::reply(59998, QStringLiteral("会议室已满")),
         [] { return QStringLiteral("会议室已满"); }},
    };
    MeetingListPage* page = showLoaded(kWide);
    auto* quick = named<MeetingActionTile>(page, "meetingQuick");
    ASSERT_NE(quick, nullptr);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Script once = c.script;
        // One use per case, so the tap after the loop meets no script and creates a meeting.
        server_.script("POST", "/meetings", once.withTimes(1));
        emit quick->tapped();
        const QString expected = t("meeting.quickCreateFailed", {c.reason()});
        EXPECT_TRUE(waitUntil([&] { return page->lastNotice() == expected; }))
            << page->lastNotice().toStdString();
        EXPECT_FALSE(page->lastNotice().contains(QStringLiteral("HttpRequestError")));
        // Taps are ignored while a creation runs, so the next case must not start before this one
        // has ended.
        ASSERT_TRUE(waitUntil([&] { return !page->isCreatingQuickMeeting(); }));
        EXPECT_FALSE(active().has_value());
    }
    emit quick->tapped();
    ASSERT_TRUE(waitUntil([&] { return active().has_value(); }));
    // Four failed attempts and one that worked make five requests, so a failure is not retried
    // without a tap.
    EXPECT_EQ(server_.requestCount("POST", "/meetings"), int(std::size(cases)) + 1);
}

// --- join by code -----------------------------------------------------------------------------

enum class Lookup { found, notFound, refused, dropped };

struct CodeCase {
    const char* name;
    const char* typed;
    // Decides only what is scripted: refused and dropped change the server's answer, while found
    // and notFound leave it alone and the typed text makes the difference. So lettersOnly can say
    // found and still expect an error.
    Lookup lookup;
    const char* errorKey;  // nullptr: the dialog closes and the meeting opens
};

class JoinByCodeTable : public MeetingListPageTest, public ::testing::WithParamInterface<CodeCase> {};

TEST_P(JoinByCodeTable, FindsTheMeetingOrSaysWhy) {
    const CodeCase& c = GetParam();
    add("开放会议", ts::kInProgress, today(9), {}, {}, QString::fromLatin1(kCode));
    MeetingListPage* page = showLoaded(kWide);
    // Scripted after the page has loaded, so the failure meets the dialog's lookup and not the
    // page's own list.
    if (c.lookup == Lookup::refused)
        server_.script("GET", "/meetings", Script::reply(59999, QStringLiteral("忙")));
    if (c.lookup == Lookup::dropped) server_.script("GET", "/meetings", Script::dropConnection());
    emit named<MeetingActionTile>(page, "meetingJoinByCode")->tapped();
    QCoreApplication::processEvents();
    auto* dialog = window_->findChild<JoinByCodeDialog*>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->codeField()->hasFocus());
    QTest::keyClick(dialog->codeField(), Qt::Key_Tab);
    EXPECT_TRUE(dialog->joinButton()->hasFocus()) << "Tab leads from the code to the join button";
    // The Tab check moved the focus to the button, so it is put back before typing.
    dialog->codeField()->setFocus();
    QTest::keyClicks(dialog->codeField(), QString::fromUtf8(c.typed));
    QTest::mouseClick(dialog->joinButton(), Qt::LeftButton);
    // Turns null if the dialog is deleted during the wait, so the condition never reads a dialog
    // that is gone.
    QPointer<JoinByCodeDialog> guard(dialog);
    if (!c.errorKey) {
        ASSERT_TRUE(waitUntil([&] { return active().has_value(); }));
        // The separators are dropped before the lookup: 123 456-789 opens the meeting stored as
        // 123456789.
        EXPECT_EQ(active()->code, QLatin1String(kCode));
        return;
    }
    ASSERT_TRUE(waitUntil([&] { return guard && !guard->isBusy() && guard->error(); }));
    // A failed lookup says so; only a real miss says "not found".
    EXPECT_TRUE(dialog->error()->startsWith(t(c.errorKey, {QString()})))
        << dialog->error()->toStdString();
    if (c.lookup == Lookup::dropped)  // in the system's own words, its detail in the log
        EXPECT_EQ(*dialog->error(), t(c.errorKey, {t("common.networkError")}));
    EXPECT_TRUE(dialog->joinButton()->isEnabled());
    EXPECT_FALSE(active().has_value());
    if (c.lookup == Lookup::dropped)
        testing_support::saveScreen(*window_, kScreens, "meeting_list_join_failed_wide");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, JoinByCodeTable,
    ::testing::Values(CodeCase{"typedWithSeparators", "123 456-789", Lookup::found, nullptr},
                      CodeCase{"lettersOnly", "abc", Lookup::found, "meeting.codeRequired"},
                      CodeCase{"unknownCode", "999", Lookup::notFound, "meeting.notFoundByCode"},
                      CodeCase{"lookupRefused", kCode, Lookup::refused, "meeting.lookupRefused"},
                      CodeCase{"lookupDropped", kCode, Lookup::dropped, "meeting.joinFailed"}),
    [](const auto& info) { return std::string(info.param.name); });

struct PasswordCase {
    const char* name;
    const char* typed;  // nullptr: cancel
    // What the opened meeting must carry. With cancel nothing opens and the value is not compared;
    // QString() is an empty text that was confirmed, which differs from having no password.
    std::optional<QString> password;
};

class PasswordPromptTable : public MeetingListPageTest,
                            public ::testing::WithParamInterface<PasswordCase> {};

TEST_P(PasswordPromptTable, OpensOnlyWhenConfirmedWithTheTrimmedText) {
    const PasswordCase& c = GetParam();
    add("周例会", ts::kInProgress, today(9), {}, QString::fromLatin1(kPassword));
    MeetingListPage* page = showLoaded(kWide);
    QList<MeetingRow*> rows = all<MeetingRow>(page);
    ASSERT_EQ(rows.size(), 1);
    // The meeting is stored with a password, so this button leads to the prompt and does not open
    // the meeting at once.
    tap(rows[0]->primaryButton());
    auto* prompt = window_->findChild<MeetingPasswordPrompt*>();
    ASSERT_NE(prompt, nullptr);
    EXPECT_TRUE(prompt->field()->hasFocus());
    if (!c.typed) {
        tap(prompt->cancelButton());
        QTest::qWait(50);
        EXPECT_FALSE(active().has_value());
        return;
    }
    QTest::keyClicks(prompt->field(), QString::fromUtf8(c.typed));
    // Saved before the confirm button is tapped, while the prompt still shows the typed text.
    testing_support::saveScreen(*window_, kScreens,
                                (std::string("meeting_list_password_") + c.name).c_str());
    tap(prompt->confirmButton());
    ASSERT_TRUE(waitUntil([&] { return active().has_value(); }));
    EXPECT_EQ(active()->password, c.password);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PasswordPromptTable,
    ::testing::Values(PasswordCase{"cancelled", nullptr, std::nullopt},
                      PasswordCase{"trimmed", "  246810 ", QStringLiteral("246810")},
                      PasswordCase{"emptyConfirmed", "   ", QString()}),
    [](const auto& info) { return std::string(info.param.name); });

// --- messages of the secondary windows --------------------------------------------------------

struct SubWindowCase {
    const char* name;
    // Kept as a plain QVariant, because messages of the wrong shape belong to the table too.
    QVariant data;
    // Without a value, the message must open nothing.
    std::optional<ActiveMeeting> opened;
};

class SubWindowJoinTable : public MeetingListPageTest,
                           public ::testing::WithParamInterface<SubWindowCase> {};

// No meeting is stored, so what opens comes wholly from the message. A message without a password
// must not lead to a prompt either.
TEST_P(SubWindowJoinTable, OpensTheMeetingEmbeddedWithoutAPrompt) {
    const SubWindowCase& c = GetParam();
    showLoaded(kNarrow);  // embedded whatever the width
    SubWindowBus::dispatch(QStringLiteral("joinMeeting"), c.data);
    QCoreApplication::processEvents();
    EXPECT_EQ(window_->findChild<MeetingPasswordPrompt*>(), nullptr);
    EXPECT_EQ(active(), c.opened);
}

// The default password is an invalid QVariant and leaves the key out of the map. One made from
// nullptr is valid, so the key goes in with a null value; both forms must open the meeting without
// a password.
QVariantMap joinData(QVariant id, QVariant password = {}) {
    QVariantMap m{{"meetingId", id}, {"title", QStringLiteral("周例会")}, {"code", kCode}};
    if (password.isValid()) m.insert("password", password);
    return m;
}

// An id may be an integer or a double such as 1001.0, but text, zero and data that is not a map
// open nothing. With an id alone, the other fields keep their defaults.
INSTANTIATE_TEST_SUITE_P(
    Cases, SubWindowJoinTable,
    ::testing::Values(
        SubWindowCase{"withPassword", joinData(1001, QStringLiteral("246810")),
                      ActiveMeeting{.meetingId = 1001, .title = QStringLiteral("周例会"),
                                    .code = kCode, .password = QStringLiteral("246810")}},
        SubWindowCase{"jsonNumberNoPassword", joinData(1001.0),
                      ActiveMeeting{.meetingId = 1001, .title = QStringLiteral("周例会"),
                                    .code = kCode}},
        SubWindowCase{"nullPassword", joinData(7, QVariant::fromValue(nullptr)),
                      ActiveMeeting{.meetingId = 7, .title = QStringLiteral("周例会"), .code = kCode}},
        SubWindowCase{"onlyAnId", QVariantMap{{"meetingId", 5}}, ActiveMeeting{.meetingId = 5}},
        SubWindowCase{"idAsText", joinData(QStringLiteral("1001")), std::nullopt},
        SubWindowCase{"idZero", joinData(0), std::nullopt},
        SubWindowCase{"notAMap", QVariant(QStringLiteral("1001")), std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MeetingListPageTest, MeetingCreatedReloadsAndTheHandlersGoWithThePage) {
    showLoaded(kWide);
    const int before = server_.requestCount("GET", "/meetings");
    SubWindowBus::dispatch(QStringLiteral("meetingCreated"), {});
    ASSERT_TRUE(waitUntil([&] { return server_.requestCount("GET", "/meetings") == before + 4; }));
    EXPECT_TRUE(SubWindowBus::hasHandler(QStringLiteral("joinMeeting")));
    // An older page going away leaves the newer page's handlers in place.
    {
        // Both pages register the same message names, the newer after the older. Removing them by
        // name alone when the older page goes would take away the newer one's.
        auto older = std::make_unique<MeetingListPage>(*container_);
        auto newer = std::make_unique<MeetingListPage>(*container_);
        older.reset();
        EXPECT_TRUE(SubWindowBus::hasHandler(QStringLiteral("joinMeeting")));
    }
    // The newer page went at the end of the block, so this window holds the last page and both
    // names must be free afterwards.
    window_.reset();
    EXPECT_FALSE(SubWindowBus::hasHandler(QStringLiteral("meetingCreated")));
    EXPECT_FALSE(SubWindowBus::hasHandler(QStringLiteral("joinMeeting")));
}

TEST_F(MeetingListPageTest, TheScheduleDialogReloadsOnlyWhenItCreatedAMeeting) {
    MeetingListPage* page = showLoaded(kWide);
    for (bool created : {false, true}) {
        const int before = server_.requestCount("GET", "/meetings");
        emit named<MeetingActionTile>(page, "meetingSchedule")->tapped();
        QCoreApplication::processEvents();
        auto* dialog = window_->findChild<CreateMeetingPage*>();
        ASSERT_NE(dialog, nullptr);
        // Emitted in place of filling in the form: nothing is created on the server, and the flag
        // alone decides whether the page reloads.
        emit dialog->closed(created);
        // Serves both rounds: time for an unwanted reload to show in the first, and for the four
        // requests to arrive in the second.
        QTest::qWait(100);
        EXPECT_EQ(server_.requestCount("GET", "/meetings"), before + (created ? 4 : 0)) << created;
        // The old dialog must be gone before the next round, or findChild could return it in place
        // of the new one.
        ASSERT_TRUE(waitUntil([&] { return window_->findChild<CreateMeetingPage*>() == nullptr; }));
    }
}

TEST_F(MeetingListPageTest, InviteAndCameraSourceButtonsReachTheirHooks) {
    add("周例会", ts::kInProgress, today(9));
    QList<qint64> shared, cameras;
    MeetingListPage::setShareHandler(
        [&](QWidget*, engine::ProviderContainer&, const MeetingModel& m) { shared << m.id; });
    MeetingListPage::setCameraSourceHandler(
        [&](QWidget*, engine::ProviderContainer&, const MeetingModel& m) { cameras << m.id; });
    MeetingListPage* page = showLoaded(kWide);
    QList<MeetingRow*> rows = all<MeetingRow>(page);
    ASSERT_EQ(rows.size(), 1);
    tap(rows[0]->secondaryButton());
    tap(rows[0]->cameraSourceButton());
    const qint64 id = server_.meetings().meetings().last()->id;
    // A list of exactly one id also shows that no hook ran twice or took the other button's tap.
    EXPECT_EQ(shared, QList<qint64>{id});
    EXPECT_EQ(cameras, QList<qint64>{id});
}

TEST_F(MeetingListPageTest, WithoutAHookTheCameraSourceButtonOpensTheDialog) {
    add("周例会", ts::kInProgress, today(9));
    MeetingListPage* page = showLoaded(kWide);
    QList<MeetingRow*> rows = all<MeetingRow>(page);
    ASSERT_EQ(rows.size(), 1);
    tap(rows[0]->cameraSourceButton());
    ShareCameraSourceDialog* dialog = nullptr;
    // The lookup is repeated until a dialog exists and is no longer busy, and the pointer it finds
    // is kept for the checks below.
    ASSERT_TRUE(waitUntil([&] {
        dialog = page->window()->findChild<ShareCameraSourceDialog*>();
        return dialog && !dialog->isBusy();
    }));
    // The title contains the meeting's name, which shows that the tapped row's meeting reached the
    // dialog.
    EXPECT_EQ(dialog->title(), "添加监控源到「周例会」");
    dialog->cancelButton()->click();
    EXPECT_TRUE(waitUntil([&] { return !page->window()->findChild<ShareCameraSourceDialog*>(); }));
}

// No share handler is set, so the tap takes the page's default path, in contrast to the hook test
// above.
TEST_F(MeetingListPageTest, WithoutAShareHookTheInviteButtonOpensTheSharePage) {
    add("周例会", ts::kInProgress, today(9));
    MeetingListPage* page = showLoaded(kWide);
    QList<MeetingRow*> rows = all<MeetingRow>(page);
    ASSERT_EQ(rows.size(), 1);
    tap(rows[0]->secondaryButton());
    QrCodeSharePage* share = nullptr;
    ASSERT_TRUE(waitUntil(
        [&] { return (share = window_->findChild<QrCodeSharePage*>()) != nullptr; }));
    EXPECT_EQ(share->meeting().id, server_.meetings().meetings().last()->id);
    // Emitted directly in place of a click. The share page may go a little later, so its absence
    // is waited for.
    emit share->closed();
    ASSERT_TRUE(waitUntil([&] { return window_->findChild<QrCodeSharePage*>() == nullptr; }));
}

}  // namespace
}  // namespace app::testing
