/*
 * Exercises the forms for scheduling a meeting and for joining one by code, against a test server
 * that records requests and can be scripted to refuse, delay or drop them. The create form runs
 * inside its dialog or alone, with queued answers standing in for the date and time pickers, while
 * the join form reports through a callback that fills joined_. Tests then compare three things:
 * what the form shows, what was sent, and what the meeting list state holds. The window must go
 * before the container, and the container before the signed-in fixture under it.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QTest>
#include <QUrlQuery>
#include <ctime>

#include "core/network/dio_client.h"
#include "engine/state/provider_container.h"
#include "engine/state/provider_scope.h"
#include "features/meeting/pages/create_meeting_page.h"
#include "features/meeting/providers/meeting_list_notifier.h"
#include "features/meeting/services/meeting_api.h"
#include "features/meeting/widgets/scheduling/create_meeting_form.h"
#include "features/meeting/widgets/scheduling/join_meeting_form.h"
#include "tests/server/script.h"
#include "tests/support/fixtures/im/signed_in_server_test.h"
#include "tests/support/screens.h"
#include "tests/support/test_paths.h"

namespace app::testing {
namespace {

using testing_support::await;
using testing_support::waitUntil;
using testserver::Script;

// Stored as digits only; the join test types it as "555-666 777" and expects this form back, so
// the separators have to be dropped.
constexpr auto kCode = "555666777";
// Typed with a space on either side in the tests and expected without them, which checks the
// trimming.
constexpr auto kPassword = "s3cret";

// One entry for each call of the join form's callback, so the list's size tells how often a join
// went through.
struct Joined {
    qint64 meetingId;
    QString title;
    QString code;
    std::optional<QString> password;
};

// Alice signed in to the test server, with the forms in a window over a container whose HTTP
// client is the fixture's. Times are local to a zone away from UTC.
class MeetingFormsTest : public SignedInServerTest {
protected:
    static void SetUpTestSuite() {
        // The zone is 5 hours 30 minutes ahead of UTC all year, so a time sent without conversion
        // shows up whatever the date. The tzset call makes the process take up the changed
        // variable.
        qputenv("TZ", "Asia/Kolkata");
        tzset();
        testing_support::setUpScreens(testing_support::sourcePath(QUENLO_I18N_DIR),
                                      testing_support::buildPath(QUENLO_SCREENS_DIR));
    }
    static void TearDownTestSuite() { testing_support::tearDownScreens(); }

    void SetUp() override {
        SignedInServerTest::SetUp();
        // Only the HTTP client is replaced; the list notifier and the meeting API are the real
        // ones and talk to the test server through it.
        container_ = std::make_unique<engine::ProviderContainer>(
            std::vector<engine::Override>{dioProvider.overrideWithValue(dio_)});
        window_ = std::make_unique<QWidget>();
        // The style rule selects by this name, so the background applies to the window alone and
        // is not inherited by the forms' widgets.
        window_->setObjectName(QStringLiteral("formsWindow"));
        window_->setStyleSheet(QStringLiteral("#formsWindow{background:#F5F6F8;}"));
        engine::ProviderScope::attach(window_.get(), container_.get());
        new QVBoxLayout(window_.get());
        window_->layout()->setContentsMargins(0, 0, 0, 0);
    }
    void TearDown() override {
        // The forms inside the window hold a reference to the container, so the window is
        // destroyed first.
        window_.reset();
        container_.reset();
        SignedInServerTest::TearDown();
    }

    // Waits for activation because keyboard focus depends on it, and one test checks the focus
    // directly. A failed assertion here leaves only this helper, not the calling test.
    void showWindow(QSize size) {
        window_->resize(size);
        window_->show();
        QApplication::setActiveWindow(window_.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
    }

    // Bob is the host, so alice looks up somebody else's meeting. Status 1 starts an hour from
    // now; other statuses started ten minutes ago. An empty password adds a meeting without one.
    qint64 addMeeting(const QString& title, const QString& code, int status,
                      const QString& password = {}) {
        testserver::Meeting m;
        m.title = title;
        m.code = code;
        m.hostId = bob_;
        m.status = status;
        m.startAt = QDateTime::currentDateTimeUtc().addSecs(status == 1 ? 3600 : -600);
        return server_.meetings().addMeeting(std::move(m), password).id;
    }

    // Answers the pickers with |start| and then |end| (each as a date and a time).
    static void answerPickers(CreateMeetingForm* form, QList<QDateTime> answers) {
        // Both callbacks share the queue and the counter, and they run after this function has
        // returned, hence the shared pointers.
        auto queue = std::make_shared<QList<QDateTime>>(std::move(answers));
        auto dates = std::make_shared<int>(0);
        form->setPickers(
            [queue, dates](QWidget*, QDate, QDate, QDate) -> QCoro::Task<std::optional<QDate>> {
                // Each date asked for moves on to the next answer, so the list needs at least as
                // many entries as there are picks.
                co_return queue->at((*dates)++).date();
            },
            [queue, dates](QWidget*, QTime) -> QCoro::Task<std::optional<QTime>> {
                // Takes the time from the answer whose date was just given, so a date must be
                // asked for first. In the first pick the date reads entry 0 and raises the counter
                // to 1, and the time reads 1 - 1 = 0.
                co_return queue->at(*dates - 1).time();
            });
    }

    JoinMeetingForm* joinForm() {
        auto* form = new JoinMeetingForm(
            *container_, [this](qint64 id, const QString& title, const QString& code,
                                const std::optional<QString>& password) {
                joined_.append({id, title, code, password});
            });
        // Adding the form to the layout makes the window its parent, so the window deletes it in
        // TearDown.
        window_->layout()->addWidget(form);
        showWindow(QSize(400, 368 - 32));
        return form;
    }

    // Compares the path without its query, so lookups for different statuses all match; the caller
    // reads the query from the entries.
    QList<testserver::RestRequest> requests(const QString& method, const QString& path) const {
        QList<testserver::RestRequest> found;
        for (const auto& r : server_.requests())
            if (r.method == method && r.routePath == path) found.append(r);
        return found;
    }

    void save(QWidget& widget, const char* name) {
        testing_support::saveScreen(widget, testing_support::buildPath(QUENLO_SCREENS_DIR), name);
    }

    std::unique_ptr<engine::ProviderContainer> container_;
    std::unique_ptr<QWidget> window_;
    QList<Joined> joined_;
};

// Tomorrow keeps the time in the future whatever hour the test runs at.
QDateTime tomorrowAt(int hour, int minute) {
    return QDateTime(QDate::currentDate().addDays(1), QTime(hour, minute), Qt::LocalTime);
}

TEST_F(MeetingFormsTest, TheDialogSchedulesAnAudioMeetingWithAPasswordAndListsIt) {
    showWindow(QSize(1280, 800));
    // A QCoro task starts running when it is called, so the page can be found on the next line
    // while the result is still pending.
    QCoro::Task<bool> dialog = CreateMeetingPage::open(window_.get(), *container_);
    auto* page = window_->findChild<CreateMeetingPage*>();
    ASSERT_NE(page, nullptr);
    CreateMeetingForm* form = page->form();
    ASSERT_TRUE(waitUntil([&] { return form->titleField()->hasFocus(); })) << "the topic has the focus";
    save(*window_, "create_meeting_page_empty");

    const QDateTime start = tomorrowAt(9, 5);
    const QDateTime end = tomorrowAt(10, 30);
    answerPickers(form, {start, end});
    QTest::keyClicks(form->titleField(), "  Planning  ");
    await(form->pickStartTime());
    await(form->pickEndTime());
    // Turns video off, which goes out as meeting_type 2; left on, the type is 1, as the next test
    // shows.
    form->videoSwitch()->click();
    form->passwordSwitch()->click();
    QTest::keyClicks(form->passwordField(), QStringLiteral(" %1 ").arg(kPassword));
    form->recordSwitch()->click();
    save(*window_, "create_meeting_page_filled");
    form->createButton()->click();
    // The click only starts the request, so the form has to be busy before the event loop has run.
    EXPECT_TRUE(form->isSubmitting());
    ASSERT_TRUE(waitUntil([&] { return dialog.isReady(); }));
    EXPECT_TRUE(await(std::move(dialog))) << "the dialog ends with true once created";

    const auto posted = lastRequest("POST", "/meetings");
    ASSERT_TRUE(posted);
    // The local 09:05 in Kolkata goes out as 03:35 UTC.
    EXPECT_EQ(jsonBody(*posted),
              (QJsonObject{{"title", "Planning"},
                           {"start_at", start.toUTC().toString("yyyy-MM-ddTHH:mm:ss.zzzZ")},
                           {"meeting_type", 2},
                           {"end_at", end.toUTC().toString("yyyy-MM-ddTHH:mm:ss.zzzZ")},
                           {"password", kPassword},
                           {"recording", 1}}));
    // The expected times above come from the same zone conversion, so they would agree even if the
    // zone had not been applied. This literal would not: 09:05 less 5:30 is 03:35.
    EXPECT_TRUE(jsonBody(*posted)["start_at"].toString().endsWith("T03:35:00.000Z"));
    const MeetingListState& lists = container_->readState(meetingListProvider);
    ASSERT_EQ(lists.upcoming.size(), 1) << "added to the lists before the dialog ends";
    EXPECT_EQ(lists.upcoming[0].title, "Planning");
    // The server lists it too.
    const MeetingListReply listed = await(container_->read(meetingApiProvider).listMeetings(100, 1));
    ASSERT_EQ(listed.list.size(), 1);
    // Equal ids show that the entry added locally is the server's meeting.
    EXPECT_EQ(listed.list[0].id, lists.upcoming[0].id);
    EXPECT_EQ(listed.list[0].meetingType, 2);
    EXPECT_EQ(listed.list[0].hasPassword, 1);
}

TEST_F(MeetingFormsTest, APasswordTypedWhileTheSwitchIsOffIsNotSent) {
    auto* form = new CreateMeetingForm(*container_, [] {}, [] {});
    window_->layout()->addWidget(form);
    showWindow(QSize(480, 636));
    // One answer is enough because only the start is picked, and the end stays unset for the check
    // on end_at below.
    answerPickers(form, {tomorrowAt(15, 0)});
    form->titleField()->setText("Open");
    await(form->pickStartTime());
    // On, type, off again: the field has text at the time of submitting, so only the switch can
    // keep it out of the request.
    form->passwordSwitch()->click();
    form->passwordField()->setText("typed");
    form->passwordSwitch()->click();
    // Awaiting submit directly means the request has been answered by the next line, with no
    // polling.
    await(form->submit());
    const auto posted = lastRequest("POST", "/meetings");
    ASSERT_TRUE(posted);
    EXPECT_FALSE(jsonBody(*posted).contains("password"));
    EXPECT_EQ(jsonBody(*posted)["meeting_type"].toInt(), 1);
    // Options that were not chosen are left out of the body altogether, not sent as null or 0.
    EXPECT_FALSE(jsonBody(*posted).contains("end_at"));
    EXPECT_FALSE(jsonBody(*posted).contains("recording"));
}

struct CreateFailure {
    const char* name;
    Script script;
    bool refused;  // the server's own message, else the create-failed text
};

// Takes the whole forms fixture and adds the failure case as the parameter.
class MeetingCreateFailureTest : public MeetingFormsTest,
                                 public ::testing::WithParamInterface<CreateFailure> {};

TEST_P(MeetingCreateFailureTest, ShowsWhyAndKeepsTheForm) {
    bool created = false;
    // The last callback reports a created meeting, so it must stay silent when the request fails.
    auto* form = new CreateMeetingForm(*container_, [] {}, [&] { created = true; });
    window_->layout()->addWidget(form);
    showWindow(QSize(480, 636));
    answerPickers(form, {tomorrowAt(15, 0)});
    form->titleField()->setText("Weekly");
    await(form->pickStartTime());
    // Set just before submitting, so the failure meets this request and none before it.
    server_.script("POST", "/meetings", GetParam().script);
    await(form->submit());
    EXPECT_FALSE(created);
    EXPECT_FALSE(form->isSubmitting());
    // With the button enabled and the topic kept, the user can try again without typing anything
    // twice.
    EXPECT_TRUE(form->createButton()->isEnabled());
    EXPECT_EQ(form->titleField()->text(), "Weekly");
    // Filling the text with an empty argument leaves its fixed part. This works as a prefix only
    // while the placeholder comes last in the translation.
    const QString failedPrefix = app::tr("meeting.createFailed", {QString()});
    if (GetParam().refused) {
        // A refusal is shown without the create-failed text around it, but something must be
        // shown.
        EXPECT_FALSE(form->lastToast().startsWith(failedPrefix)) << form->lastToast().toStdString();
        EXPECT_FALSE(form->lastToast().isEmpty());
    } else {
        EXPECT_TRUE(form->lastToast().startsWith(failedPrefix)) << form->lastToast().toStdString();
        EXPECT_GT(form->lastToast().size(), failedPrefix.size()) << "with the failure's text";
        // In the system's own words; what the failure says of itself stays in the log.
        EXPECT_EQ(form->lastToast(),
                  app::tr("meeting.createFailed", {app::tr("common.networkError")}));
    }
    // A failed request must leave no entry behind in the lists.
    EXPECT_TRUE(container_->readState(meetingListProvider).isEmpty());
    if (std::string(GetParam().name) == "Network") save(*window_, "create_meeting_form_failed");
}

// The names become part of the test names, so they may hold only letters, digits and underscores.
// "Network" is also compared in the test body to choose which case saves a picture.
INSTANTIATE_TEST_SUITE_P(Failures, MeetingCreateFailureTest,
                         ::testing::Values(CreateFailure{"Refused", Script::reply(40001, "quota reached"), true},
                                           CreateFailure{"Network", Script::dropConnection(), false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(MeetingFormsTest, TheDialogsCloseAndCancelButtonsEndItWithoutAMeeting) {
    showWindow(QSize(1280, 800));
    // Both buttons are found by object name and have to end the dialog with the same result,
    // false.
    for (const char* button : {"createMeetingPageClose", "createMeetingCancel"}) {
        QCoro::Task<bool> dialog = CreateMeetingPage::open(window_.get(), *container_);
        auto* page = window_->findChild<CreateMeetingPage*>();
        ASSERT_NE(page, nullptr);
        auto* tap = page->findChild<QAbstractButton*>(QLatin1String(button));
        ASSERT_NE(tap, nullptr) << button;
        tap->click();
        ASSERT_TRUE(waitUntil([&] { return dialog.isReady(); })) << button;
        EXPECT_FALSE(await(std::move(dialog))) << button;
        // The page may outlive the finished dialog for a moment. Without this wait, the next
        // round's lookup could return the old page.
        ASSERT_TRUE(waitUntil([&] { return window_->findChild<CreateMeetingPage*>() == nullptr; }));
    }
    EXPECT_FALSE(lastRequest("POST", "/meetings"));
}

// A meeting the server made after its dialog was closed still reaches the session's lists, and the
// gone dialog is not touched; one made after the session ended reaches no one's.
TEST_F(MeetingFormsTest, AMeetingCreatedAfterItsDialogClosedStillReachesTheLists) {
    showWindow(QSize(1280, 800));
    // Holds the answer back for 400 ms, which leaves time to close a dialog while its request is
    // still under way.
    server_.script("POST", "/meetings", Script::delay(400));
    struct Case {
        const char* name;
        bool sessionEnds;
        qsizetype listed;
    };
    for (const Case& c : {Case{"dialog closed", false, 1}, Case{"session ended", true, 0}}) {
        SCOPED_TRACE(c.name);
        // Requests add up over both rounds, so each waits for one more than it started with: from
        // 0 to 1, then from 1 to 2.
        const int posted = int(requests("POST", "/meetings").size());
        QCoro::Task<bool> dialog = CreateMeetingPage::open(window_.get(), *container_);
        auto* page = window_->findChild<CreateMeetingPage*>();
        ASSERT_NE(page, nullptr);
        CreateMeetingForm* form = page->form();
        answerPickers(form, {tomorrowAt(9, 5)});
        QTest::keyClicks(form->titleField(), QLatin1String(c.name));
        await(form->pickStartTime());
        form->createButton()->click();
        ASSERT_TRUE(form->isSubmitting());
        page->findChild<QAbstractButton*>(QStringLiteral("createMeetingPageClose"))->click();
        ASSERT_TRUE(waitUntil([&] { return dialog.isReady(); }));
        // Closing wins over the pending request: the result is false although a meeting is about
        // to be created.
        EXPECT_FALSE(await(std::move(dialog)));
        ASSERT_TRUE(waitUntil([&] { return window_->findChild<CreateMeetingPage*>() == nullptr; }))
            << "the dialog is gone before the server answers";
        // Ended only after the request went out, so the answer comes back to a session that is
        // over.
        if (c.sessionEnds) container_->endSession();

        ASSERT_TRUE(waitUntil([&] { return requests("POST", "/meetings").size() == posted + 1; }));
        // The condition can never be true, so this simply runs the event loop for 600 ms, longer
        // than the 400 ms delay. In the second case nothing should change, and there is no event
        // to poll for.
        waitUntil([] { return false; }, std::chrono::milliseconds(600));
        const MeetingListState& lists = container_->readState(meetingListProvider);
        // After the session has ended the count is 0, so the meeting listed in the first round
        // must be gone as well.
        ASSERT_EQ(lists.upcoming.size(), c.listed);
        if (c.listed) {
            EXPECT_EQ(lists.upcoming[0].title, c.name);
        }
    }
}

// Each check in turn, in the order topic, start, end, password, with a picture of each.
TEST_F(MeetingFormsTest, EachCheckIsToldInTheDialogWithoutARequest) {
    showWindow(QSize(1280, 800));
    QCoro::Task<bool> dialog = CreateMeetingPage::open(window_.get(), *container_);
    CreateMeetingForm* form = window_->findChild<CreateMeetingPage*>()->form();
    // The first pick gives a start of 10:00, the second an end of 09:00, which is too early, and
    // the third replaces that end with 11:00.
    answerPickers(form, {tomorrowAt(10, 0), tomorrowAt(9, 0), tomorrowAt(11, 0)});
    // The toast is read right after the click, so these checks must run before anything
    // asynchronous.
    const auto check = [&](const char* key, const char* shot) {
        form->createButton()->click();
        EXPECT_EQ(form->lastToast(), app::tr(QLatin1String(key)));
        save(*window_, shot);
    };
    // The start is missing too, yet only the topic is reported, which shows that it is checked
    // first.
    check("meeting.titleRequired", "create_meeting_page_error_title");
    form->titleField()->setText("Weekly");
    check("meeting.startTimeRequired", "create_meeting_page_error_start");
    await(form->pickStartTime());
    await(form->pickEndTime());
    // The password is now required and empty while the end is still too early, so the next check
    // shows that the end is reported before the password.
    form->passwordSwitch()->click();
    check("meeting.endBeforeStart", "create_meeting_page_error_end");
    // Takes the third answer, 11:00, which leaves the empty password as the only thing wrong.
    await(form->pickEndTime());
    check("meeting.passwordHint", "create_meeting_page_error_password");
    EXPECT_FALSE(lastRequest("POST", "/meetings"));
    window_->findChild<QAbstractButton*>("createMeetingPageClose")->click();
    // The dialog has to finish here, before TearDown destroys the window it runs in.
    ASSERT_TRUE(waitUntil([&] { return dialog.isReady(); }));
}

TEST_F(MeetingFormsTest, JoinsByCodeWithThePasswordAndPrefersTheOngoingMeeting) {
    // Two meetings share the code, an upcoming one without a password and an ongoing one with it,
    // so the form has to choose between them.
    addMeeting("Later", kCode, 1);
    const qint64 standup = addMeeting("Standup", kCode, 2, kPassword);
    JoinMeetingForm* form = joinForm();
    save(*window_, "join_meeting_form_empty");
    QTest::keyClicks(form->codeField(), "555-666 777");
    form->needPasswordButton()->click();
    QTest::keyClicks(form->passwordField(), QStringLiteral(" %1 ").arg(kPassword));
    save(*window_, "join_meeting_form_filled");
    // Return in the password field starts the join, with no click on the button.
    QTest::keyClick(form->passwordField(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return !joined_.isEmpty(); }));
    EXPECT_EQ(joined_[0].meetingId, standup);
    EXPECT_EQ(joined_[0].title, "Standup");
    EXPECT_EQ(joined_[0].code, kCode);
    EXPECT_EQ(joined_[0].password, kPassword);
    EXPECT_FALSE(form->isJoining());
    QStringList asked;
    for (const auto& r : requests("GET", "/meetings")) {
        const QUrlQuery q(r.query);
        asked.append(q.queryItemValue("status") + "/" + q.queryItemValue("page_size"));
    }
    // Entries read status/page size. Ongoing meetings (2) are asked for first, then upcoming ones
    // (1), and the second lookup is made even though the first holds a match.
    EXPECT_EQ(asked, (QStringList{"2/200", "1/200"}));
    // The password opens the meeting on the server.
    EXPECT_TRUE(await(container_->read(meetingApiProvider).joinMeeting(standup, joined_[0].password)));
}

TEST_F(MeetingFormsTest, APasswordIsSentOnlyWhileItsFieldIsShown) {
    const qint64 standup = addMeeting("Standup", kCode, 2);
    JoinMeetingForm* form = joinForm();
    form->needPasswordButton()->click();
    form->passwordField()->setText("stale");
    form->codeField()->setText(kCode);
    form->clearButton()->click();  // hides the password field, keeps its text
    // The code is entered again so that the join has one to look up, while the stale password text
    // is still in the hidden field.
    form->codeField()->setText(kCode);
    await(form->join());
    ASSERT_EQ(joined_.size(), 1);
    EXPECT_EQ(joined_[0].meetingId, standup);
    EXPECT_EQ(joined_[0].password, std::nullopt);

    // The same form is used for a second join, so its result is the second entry of joined_.
    form->needPasswordButton()->click();
    form->passwordField()->setText("   ");
    await(form->join());
    ASSERT_EQ(joined_.size(), 2);
    EXPECT_EQ(joined_[1].password, std::nullopt) << "spaces only are no password";
}

// A case without a script lets the server answer from its real data; the others replace the answer
// to the lookup.
struct JoinFailure {
    const char* name;
    int ongoingStatus;  // where the code's meeting is; 3 is ended
    std::optional<Script> script;
    const char* shot;
};

class JoinFailureTest : public MeetingFormsTest, public ::testing::WithParamInterface<JoinFailure> {};

TEST_P(JoinFailureTest, SaysWhatWentWrong) {
    // In the refused and network cases the meeting exists and is ongoing, so the error must come
    // from the failed lookup and not from a missing meeting.
    addMeeting("Old", kCode, GetParam().ongoingStatus);
    if (GetParam().script) server_.script("GET", "/meetings", *GetParam().script);
    JoinMeetingForm* form = joinForm();
    form->codeField()->setText(kCode);
    await(form->join());
    EXPECT_TRUE(joined_.isEmpty());
    EXPECT_FALSE(form->isJoining());
    EXPECT_TRUE(form->joinButton()->isEnabled());
    ASSERT_TRUE(form->error());
    const QString name = GetParam().name;
    if (name == "Ended") {
        // The form looks up statuses 2 and 1 only, so a meeting with status 3 is never returned
        // and counts as not found.
        EXPECT_EQ(*form->error(), app::tr("meeting.notFoundByCode"));
    } else if (name == "Refused") {
        // A refused lookup is not a missing meeting.
        EXPECT_EQ(*form->error(), app::tr("meeting.lookupRefused", {QStringLiteral("database down")}));
        EXPECT_NE(*form->error(), app::tr("meeting.notFoundByCode"));
    } else {
        // The same prefix check as for a failed create, and it too needs the placeholder at the
        // end of the text.
        const QString prefix = app::tr("meeting.joinFailed", {QString()});
        EXPECT_TRUE(form->error()->startsWith(prefix)) << form->error()->toStdString();
        EXPECT_GT(form->error()->size(), prefix.size());
        EXPECT_EQ(*form->error(), app::tr("meeting.joinFailed", {app::tr("common.networkError")}));
    }
    save(*window_, GetParam().shot);
}

INSTANTIATE_TEST_SUITE_P(
    Failures, JoinFailureTest,
    ::testing::Values(JoinFailure{"Ended", 3, std::nullopt, "join_meeting_form_error_not_found"},
                      JoinFailure{"Refused", 2, Script::reply(50000, "database down"),
                                  "join_meeting_form_error_refused"},
                      JoinFailure{"Network", 2, Script::dropConnection(),
                                  "join_meeting_form_error_network"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MeetingFormsTest, AnEmptyCodeIsAskedForWithoutALookup) {
    JoinMeetingForm* form = joinForm();
    form->joinButton()->click();
    // Read straight after the click: the missing code is reported at once, without waiting for a
    // reply.
    EXPECT_EQ(form->error(), app::tr("meeting.codeRequired"));
    EXPECT_TRUE(requests("GET", "/meetings").isEmpty());
    save(*window_, "join_meeting_form_error_code");
}

}  // namespace
}  // namespace app::testing
