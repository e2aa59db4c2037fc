/*
 * Tests the bus between the main window and its secondary windows, with the test process playing
 * the main window. Its handlers record each call that arrives. The other side is either a real
 * helper process, steered by environment variables, or a bare local socket that writes the
 * protocol's lines by hand. A window test sets the environment, launches the helper, waits for a
 * call or for the exit, and then checks the recorded calls and the test server. Environment and
 * handlers are shared by the whole process, so they are set before a launch and cleared in
 * TearDown.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <memory>

#include "core/storage/lock_storage.h"
#include "core/storage/server_config.h"
#include "core/storage/token_storage.h"
#include "core/window/run_sub_window_engine.h"
#include "core/window/sub_window_bus.h"
#include "core/window/sub_window_bus_server.h"
#include "engine/storage/preference_store.h"
#include "tests/server/test_server.h"
#include "tests/support/await.h"
#include "tests/support/test_paths.h"

namespace app {
namespace {

using namespace std::chrono_literals;
using testing_support::waitUntil;

// Upper bound for a helper to start, show its window, act and exit. The waits end as soon as their
// condition holds, so only a failure takes this long.
constexpr int kProcessMs = 20000;

// The main window's bus and the secondary windows it starts. The secondary processes keep their
// preferences in a folder of their own.
class SubWindowsTest : public ::testing::Test {
protected:
    // The derived fixtures inherit this, so it runs once for each suite in the process and the bus
    // is initialised repeatedly.
    static void SetUpTestSuite() {
        // Static, so that later suites reuse the same folder and it is removed only when the test
        // process ends.
        static QTemporaryDir home;
        qputenv("XDG_CONFIG_HOME", home.filePath("config").toUtf8());
        qputenv("XDG_DATA_HOME", home.filePath("data").toUtf8());
        // Lets the helper processes show their windows on a machine without a display.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        SubWindowBus::init();
    }

    void SetUp() override {
        ASSERT_TRUE(SubWindowBus::server()) << "the bus is not listening";
        calls_.clear();
        // The handlers capture this fixture, so they must be gone before it is destroyed; TearDown
        // removes both.
        for (const char* method : {"joinMeeting", "meetingCreated"}) {
            SubWindowBus::on(QLatin1String(method), [this, method](const QVariant& arguments) {
                calls_.append({QLatin1String(method), arguments});
            });
        }
    }
    void TearDown() override {
        SubWindowBus::off("joinMeeting");
        SubWindowBus::off("meetingCreated");
        // A value left behind would steer the helper of the next test.
        qunsetenv("QUENLO_TEST_AUTO_JOIN");
        qunsetenv("QUENLO_TEST_AUTO_SCHEDULE");
        qunsetenv("QUENLO_TEST_SHOW_ERRORS");
    }

    // The caller owns the process. Destroying a QProcess kills a child that still runs, so a test
    // that fails early leaves no window behind. Callers check for null before using it.
    std::unique_ptr<QProcess> launch(qint64 id, const QJsonObject& arguments) {
        return std::unique_ptr<QProcess>(
            SubWindowBus::launch(testing_support::buildPath(SUB_WINDOW_HELPER), id, arguments));
    }
    static bool finished(QProcess& process) {
        return waitUntil([&] { return process.state() == QProcess::NotRunning; },
                         std::chrono::milliseconds(kProcessMs));
    }

    // Method name and arguments of each call, in order of arrival.
    QList<QPair<QString, QVariant>> calls_;
};

// Alice signed in on the test server in the preferences the secondary processes read. Their
// session comes from those preferences alone: they get no session bus, so no keychain, where an
// earlier test's tokens could linger.
class SubWindowServerTest : public SubWindowsTest {
protected:
    static constexpr auto kCode = "555666777";
    static constexpr auto kPassword = "s3cret";

    // The order matters: the server must listen before its address is stored, and everything the
    // helper reads must be written before a test launches it.
    void SetUp() override {
        SubWindowsTest::SetUp();
        ASSERT_TRUE(server_.listen());
        alice_ = server_.addUser(QStringLiteral("alice"), QStringLiteral("Alice"), QStringLiteral("pw-alice"));
        bob_ = server_.addUser(QStringLiteral("bob"), QStringLiteral("Bob"), QStringLiteral("pw-bob"));
        // The helper's own preferences file: under its program name, without an organisation.
        const QString self = QCoreApplication::applicationName();
        const QString organisation = QCoreApplication::organizationName();
        // The default path depends on the application and organisation names, so this process
        // takes on the helper's names just long enough to ask for it, then puts its own back.
        QCoreApplication::setApplicationName(
            QFileInfo(testing_support::buildPath(SUB_WINDOW_HELPER)).fileName());
        QCoreApplication::setOrganizationName(QString());
        const QString path = engine::PreferenceStore::defaultFilePath();
        QCoreApplication::setApplicationName(self);
        QCoreApplication::setOrganizationName(organisation);
        helperPrefsPath_ = path;
        const auto prefs = testing_support::await(engine::PreferenceStore::open(path));
        const auto tokens = server_.issueTokens(alice_);
        testing_support::await(prefs->setString(QLatin1String(ServerConfig::kHostKey), server_.hostWithPort()));
        testing_support::await(prefs->setString(QLatin1String(TokenStorage::kAccessTokenKey), tokens.accessToken));
        testing_support::await(prefs->setString(QLatin1String(TokenStorage::kRefreshTokenKey), tokens.refreshToken));
        // No app lock unless a test sets one.
        testing_support::await(prefs->remove(QLatin1String(LockStorage::kPinHashKey)));
        // A bus that is not there: no keychain, and nothing is launched in its place.
        bus_ = qgetenv("DBUS_SESSION_BUS_ADDRESS");
        // The previous address is saved first, because TearDown has to restore it for the rest of
        // the process.
        qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/quenlo-no-bus");
        // The string is the name of the environment variable; the bare word is a build-time macro
        // that holds the path.
        qputenv("QUENLO_SCREENS_DIR", testing_support::buildPath(QUENLO_SCREENS_DIR).toLocal8Bit());
    }
    void TearDown() override {
        // An empty saved value is treated as a variable that was not set.
        if (bus_.isEmpty()) qunsetenv("DBUS_SESSION_BUS_ADDRESS");
        else qputenv("DBUS_SESSION_BUS_ADDRESS", bus_);
        qunsetenv("QUENLO_SCREENS_DIR");
        SubWindowsTest::TearDown();
    }

    // Adds a meeting hosted by bob, so that alice joins someone else's, and returns its id. The
    // code is the same each time, so a test adds one at most.
    qint64 addMeeting(const QString& title, int status, const QString& password) {
        testserver::Meeting m;
        m.title = title;
        m.code = QLatin1String(kCode);
        m.hostId = bob_;
        m.status = status;
        // 600 seconds back, so the meeting began ten minutes ago.
        m.startAt = QDateTime::currentDateTimeUtc().addSecs(-600);
        return server_.meetings().addMeeting(std::move(m), password).id;
    }

    // A new server for each test, so meetings and request counts start from nothing.
    testserver::TestServer server_;
    qint64 alice_ = 0;
    qint64 bob_ = 0;
    QByteArray bus_;
    QString helperPrefsPath_;
};

TEST_F(SubWindowServerTest, AJoinWindowFindsTheMeetingByCodeAndTellsTheMainWindowThenCloses) {
    const qint64 id = addMeeting(QStringLiteral("Weekly"), 2, QLatin1String(kPassword));
    // The code is typed as 555-666 777 and expected back as 555666777, so the separators have to
    // be dropped on the way. The bar divides code from password for the helper.
    qputenv("QUENLO_TEST_AUTO_JOIN", QByteArray("555-666 777|") + kPassword);
    const auto process = launch(3, QJsonObject{{"page", "join"}});
    ASSERT_TRUE(process && process->waitForStarted());
    // The call travels from another process, so it can only be recorded while this wait runs.
    ASSERT_TRUE(waitUntil([&] { return !calls_.isEmpty(); }, std::chrono::milliseconds(kProcessMs)));
    EXPECT_EQ(calls_.first().first, "joinMeeting");
    const QVariantMap data = calls_.first().second.toMap();
    EXPECT_EQ(data.value("meetingId").toLongLong(), id);
    EXPECT_EQ(data.value("title").toString(), "Weekly");
    EXPECT_EQ(data.value("code").toString(), kCode);
    EXPECT_EQ(data.value("password").toString(), kPassword);
    // It closes itself once the message is answered.
    ASSERT_TRUE(finished(*process));
    EXPECT_EQ(process->exitCode(), 0);
}

// With the app lock on, a join window started while the main window asks for its PIN shows no form
// (so nothing can be looked up or joined) until the main window is unlocked.
TEST_F(SubWindowServerTest, ALockedMainWindowKeepsTheFormAwayUntilItIsUnlocked) {
    const qint64 id = addMeeting(QStringLiteral("Weekly"), 2, QString());
    // The PIN is in the preferences of both processes, and this one, the main window, is locked.
    const auto mainPrefs = engine::PreferenceStore::inMemory();
    // The store has to be in place before setPin(), which writes the PIN's hash and salt into it.
    LockStorage::init(mainPrefs);
    testing_support::await(LockStorage::setPin(QStringLiteral("2468")));
    LockStorage::setSessionUnlocked(false);
    {
        // Hash and salt are copied together, as one cannot be checked without the other. The block
        // drops this handle on the helper's preferences before the helper starts.
        const auto helperPrefs =
            testing_support::await(engine::PreferenceStore::open(helperPrefsPath_));
        for (const char* key : {LockStorage::kPinHashKey, LockStorage::kKdfSaltKey})
            testing_support::await(helperPrefs->setString(
                QLatin1String(key), *mainPrefs->getString(QLatin1String(key))));
    }
    // The bar has to stay although the password is empty: the helper fills the form only when the
    // split gives two fields.
    qputenv("QUENLO_TEST_AUTO_JOIN", QByteArray(kCode) + "|");
    const auto process = launch(6, QJsonObject{{"page", "join"}});
    ASSERT_TRUE(process && process->waitForStarted());

    // The wait is expected to run out, so a passing test spends the whole three seconds here.
    EXPECT_FALSE(waitUntil([&] { return !calls_.isEmpty(); }, 3000ms)) << "joined while locked";
    EXPECT_EQ(server_.requestCount("GET", "/meetings"), 0) << "the form looked meetings up";
    // A helper that had crashed would make no call and no request either, so it must be shown to
    // be still running.
    EXPECT_EQ(process->state(), QProcess::Running);

    // Only this process is told of the unlock; the helper has to learn of it and go on to show its
    // form by itself.
    LockStorage::setSessionUnlocked(true);
    ASSERT_TRUE(
        waitUntil([&] { return !calls_.isEmpty(); }, std::chrono::milliseconds(kProcessMs)));
    EXPECT_EQ(calls_.first().first, "joinMeeting");
    EXPECT_EQ(calls_.first().second.toMap().value("meetingId").toLongLong(), id);
    ASSERT_TRUE(finished(*process));
    // The lock state is shared by the whole process, so it is detached from this test's store and
    // locked again for the tests that follow.
    LockStorage::init(nullptr);
    LockStorage::setSessionUnlocked(false);
}

TEST_F(SubWindowServerTest, AScheduleWindowCreatesTheMeetingAndTellsTheMainWindowThenCloses) {
    // Tomorrow keeps the start in the future at whatever hour the test runs, and 9:05 shows that
    // the minutes survive the pickers as well as the hour.
    const QDateTime start(QDate::currentDate().addDays(1), QTime(9, 5), Qt::LocalTime);
    // The ISO text of a local time has no offset, so the helper reads it back as local time too.
    qputenv("QUENLO_TEST_AUTO_SCHEDULE", "Retro|" + start.toString(Qt::ISODate).toUtf8());
    const auto process = launch(4, QJsonObject{{"page", "schedule"}});
    ASSERT_TRUE(process && process->waitForStarted());
    ASSERT_TRUE(waitUntil([&] { return !calls_.isEmpty(); }, std::chrono::milliseconds(kProcessMs)));
    EXPECT_EQ(calls_.first().first, "meetingCreated");
    EXPECT_TRUE(calls_.first().second.isNull()) << "the message carries no data";
    ASSERT_TRUE(finished(*process));
    EXPECT_EQ(process->exitCode(), 0);
    // The server lists it among the upcoming meetings, hosted by alice, at the local start.
    QList<const testserver::Meeting*> listed;
    // Collects all matches and does not stop at the first, so a meeting created twice would fail
    // the size check.
    for (const testserver::Meeting* m : server_.meetings().meetings())
        if (m->title == "Retro") listed.append(m);
    // Stops the test here if the list is empty, before its first entry is read.
    ASSERT_EQ(listed.size(), 1);
    EXPECT_EQ(listed[0]->status, 1);
    EXPECT_EQ(listed[0]->hostId, alice_);
    // QDateTime compares moments in time, so this holds even if the server keeps the start in UTC.
    EXPECT_EQ(listed[0]->startAt, start);
}

// The forms' errors stay in their windows: nothing reaches the main window, and the pictures of
// each are written.
TEST_F(SubWindowServerTest, ErrorsInTheFormsStayInTheirWindows) {
    qputenv("QUENLO_TEST_SHOW_ERRORS", "1");
    QDir screens(testing_support::buildPath(QUENLO_SCREENS_DIR));
    const QStringList shots{"sub_window_join_error_code.png", "sub_window_join_error_lookup.png",
                            "sub_window_schedule_error_title.png", "sub_window_schedule_error_end.png"};
    // Pictures of an earlier run are removed first, so that finding them afterwards proves that
    // this run wrote them.
    for (const QString& shot : shots) screens.remove(shot);
    // The helper provokes two errors on each page: no code and then the code 999 for joining, no
    // title and then an end one hour before the start for scheduling. It closes its window
    // afterwards, which ends the process.
    for (const char* page : {"join", "schedule"}) {
        const auto process = launch(5, QJsonObject{{"page", page}});
        ASSERT_TRUE(process && process->waitForStarted());
        ASSERT_TRUE(finished(*process)) << page;
    }
    // Both processes have ended by now, so no further call can be on its way from them.
    EXPECT_TRUE(calls_.isEmpty());
    EXPECT_TRUE(server_.meetings().meetings().isEmpty()) << "nothing was created";
    for (const QString& shot : shots) EXPECT_TRUE(screens.exists(shot)) << shot.toStdString();
}

// One set of launch arguments that must not lead to a working window; the name becomes part of the
// test's name.
struct BadStart {
    const char* name;
    qint64 id;
    QJsonObject arguments;
};

class SubWindowBadStartTest : public SubWindowsTest, public ::testing::WithParamInterface<BadStart> {};

TEST_P(SubWindowBadStartTest, EndsWithoutCallingTheMainWindow) {
    // If a join form did appear, the helper would fill and submit it, so a wrongly accepted start
    // has a chance to show itself as a call.
    qputenv("QUENLO_TEST_AUTO_JOIN", "123456|pw");
    const auto process = launch(GetParam().id, GetParam().arguments);
    ASSERT_TRUE(process && process->waitForStarted());
    ASSERT_TRUE(finished(*process));
    EXPECT_TRUE(calls_.isEmpty());
}

// ZeroId pairs a known page with an unusable id; the other two pair a usable id with an unknown
// page and with none. Each case therefore fails for a single reason. The last argument names the
// tests, and names must be unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Starts, SubWindowBadStartTest,
                         ::testing::Values(BadStart{"ZeroId", 0, QJsonObject{{"page", "join"}}},
                                           BadStart{"UnknownPage", 5, QJsonObject{{"page", "other"}}},
                                           BadStart{"NoPage", 5, QJsonObject{}}),
                         [](const auto& info) { return std::string(info.param.name); });

// The raw bytes one peer writes after connecting, with a newline at the end of each message.
struct Intruder {
    const char* name;
    QByteArray lines;
};

class SubWindowIntruderTest : public SubWindowsTest, public ::testing::WithParamInterface<Intruder> {};

// Another program of this user that found the socket cannot act as a secondary window.
TEST_P(SubWindowIntruderTest, IsRefusedBeforeAnyCallIsDispatched) {
    // Set up before connecting, so that the refusal cannot come before the spy listens.
    QSignalSpy refused(SubWindowBus::server(), &SubWindowBusServer::refused);
    QLocalSocket socket;
    socket.connectToServer(SubWindowBus::server()->serverName());
    ASSERT_TRUE(socket.waitForConnected(3000));
    socket.write(GetParam().lines);
    socket.flush();
    // The test never closes its end, so reaching this state means that the server hung up.
    ASSERT_TRUE(waitUntil([&] { return socket.state() == QLocalSocket::UnconnectedState; }, 3000ms));
    EXPECT_EQ(refused.count(), 1);
    EXPECT_TRUE(calls_.isEmpty());
}

// WrongToken sends a valid call right behind its bad greeting, so the server must also drop what
// it has already received. CallWithoutGreeting starts with the call itself, and NotJson cannot be
// parsed at all.
INSTANTIATE_TEST_SUITE_P(
    Greetings, SubWindowIntruderTest,
    ::testing::Values(
        Intruder{"WrongToken",
                 "{\"token\":\"0000\",\"windowId\":3}\n{\"method\":\"joinMeeting\",\"arguments\":{\"meetingId\":1}}\n"},
        Intruder{"CallWithoutGreeting", "{\"method\":\"joinMeeting\",\"arguments\":{\"meetingId\":1}}\n"},
        Intruder{"NotJson", "hello\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SubWindowsTest, TheRightTokenGetsItsCallThroughWithAnEmptyReply) {
    QLocalSocket socket;
    socket.connectToServer(SubWindowBus::server()->serverName());
    ASSERT_TRUE(socket.waitForConnected(3000));
    // No window with id 3 was launched in this test; the token is what lets the caller in.
    const QByteArray greeting = "{\"token\":\"" + SubWindowBus::server()->token().toUtf8() + "\",\"windowId\":3}\n";
    // Greeting and call go out in one write, so the server has to separate them at the newline.
    socket.write(greeting + "{\"method\":\"meetingCreated\"}\n");
    socket.flush();
    ASSERT_TRUE(waitUntil([&] { return socket.canReadLine(); }, 3000ms));
    // The fixture's handler returns nothing, and the caller still gets a reply line, with null in
    // it, so that it can stop waiting.
    EXPECT_EQ(socket.readLine().trimmed(), "{\"reply\":null}");
    ASSERT_EQ(calls_.size(), 1);
    EXPECT_EQ(calls_.first().first, "meetingCreated");
}

TEST_F(SubWindowsTest, ASecondHandlerReplacesTheFirstAndOffLeavesNone) {
    int first = 0, second = 0;
    // The fixture has already registered a handler for this method, so this one is itself a
    // replacement.
    SubWindowBus::on("joinMeeting", [&](const QVariant&) { ++first; });
    SubWindowBus::on("joinMeeting", [&](const QVariant&) { ++second; });
    // Dispatched directly, without a socket, so the counters can be checked as soon as the call
    // returns.
    SubWindowBus::dispatch("joinMeeting", QVariantMap{{"meetingId", 1}});
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);
    SubWindowBus::off("joinMeeting");
    EXPECT_FALSE(SubWindowBus::hasHandler("joinMeeting"));
    // With no handler left, a dispatch must simply do nothing, and the count stays at 1.
    SubWindowBus::dispatch("joinMeeting", QVariantMap{{"meetingId", 1}});
    EXPECT_EQ(second, 1);
}

// A command line and what parsing must make of it. The flag is false only for a page that is
// present but is not text.
struct StartCase {
    const char* name;
    QStringList args;
    qint64 windowId;
    QString page;
    bool pageIsText;
};

class SubWindowStartParseTest : public ::testing::TestWithParam<StartCase> {};

TEST_P(SubWindowStartParseTest, ReadsTheIdAndThePage) {
    const SubWindowStart start = SubWindowStart::parse(GetParam().args);
    EXPECT_EQ(start.windowId, GetParam().windowId);
    EXPECT_EQ(start.page, GetParam().page);
    EXPECT_EQ(start.pageIsText, GetParam().pageIsText);
}

// The second argument is the id and the third the JSON. An id of "x" gives 0, the same id that
// ZeroId shows to be refused at start. Missing JSON, broken JSON and an array all give an empty
// page with the flag still true, whereas a page of 7 gives an empty page with the flag false.
INSTANTIATE_TEST_SUITE_P(
    Arguments, SubWindowStartParseTest,
    ::testing::Values(StartCase{"Join", {"multi_window", "3", R"({"page":"join"})"}, 3, "join", true},
                      StartCase{"ZeroId", {"multi_window", "0"}, 0, "", true},
                      StartCase{"NotANumber", {"multi_window", "x", R"({"page":"join"})"}, 0, "join", true},
                      StartCase{"NotJson", {"multi_window", "5", "page=join"}, 5, "", true},
                      StartCase{"JsonArray", {"multi_window", "5", R"(["join"])"}, 5, "", true},
                      StartCase{"PageNotText", {"multi_window", "5", R"({"page":7})"}, 5, "", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SubWindowSpecs, TheTwoPagesHaveTheirTitlesAndSizes) {
    EXPECT_EQ(SubWindowSpec::forPage("join")->size, QSize(400, 368));
    EXPECT_EQ(SubWindowSpec::forPage("join")->title, QStringLiteral("加入会议"));
    EXPECT_EQ(SubWindowSpec::forPage("schedule")->size, QSize(480, 668));
    EXPECT_EQ(SubWindowSpec::forPage("schedule")->title, QStringLiteral("预约会议"));
    // An unknown page gives no spec, so a caller has to test the result before using it, as the
    // lines above can skip for the two known pages.
    EXPECT_FALSE(SubWindowSpec::forPage("other"));
}

}  // namespace
}  // namespace app
