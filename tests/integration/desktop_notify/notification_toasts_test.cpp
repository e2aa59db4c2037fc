/*
 * Checks how chat messages, calls and hints become desktop toasts, with the real D-Bus back-end
 * talking to a fake notification service. The bus is started once for the suite and logs the
 * requests it accepts; a mark in the fixture separates a test's own toasts from earlier ones. The
 * service gets its clocks, settings, lock state, sound player and chat pages through callbacks
 * into the fixture, so a test changes a field and sends a message. Taps travel the other way, from
 * the bus through the service to the window and the router, and arrive later, which is why tests
 * wait for them.
 */
#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDir>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QWidget>
#include <memory>

#include "core/i18n/i18n.h"
#include "core/notification/notification_service.h"
#include "core/tray/tray_service.h"
#include "engine/notify/dbus_toast_backend.h"
#include "engine/notify/sound_player.h"
#include "engine/router/navigator_key.h"
#include "engine/router/router.h"
#include "engine/storage/preference_store.h"
#include "engine/window/window_control.h"
#include "tests/support/await.h"
#include "tests/support/fake_dbus/fake_desktop_bus.h"
#include "tests/support/missing_service.h"
#include "tests/support/stand_in_page.h"
#include "tests/support/test_paths.h"

namespace app {
namespace {

using testing_support::await;
using testing_support::FakeDesktopBus;
using testing_support::FakeNotificationServer;
using testing_support::waitUntil;
using Notification = FakeNotificationServer::Notification;

class CountingSoundPlayer : public engine::SoundPlayer {
public:
    // Records the file path instead of playing it. The list belongs to the caller, so the service
    // can own the player while the test does the counting.
    explicit CountingSoundPlayer(QStringList& plays) : plays_(plays) {}
    void play(const QString& filePath) override { plays_ << filePath; }

private:
    QStringList& plays_;
};

// A notification service over the real D-Bus back-end, talking to the fake notification service,
// with a hidden main window, a root navigator and clocks the tests move.
class DesktopNotify : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        QStandardPaths::setTestModeEnabled(true);
        bus_ = new FakeDesktopBus();
        // The outcome is kept here and not asserted: an empty text means the bus runs, and a
        // non-empty one is handed to QUENLO_MISSING by SetUp for each test.
        problem_ = bus_->start();
        I18n::instance().reset();
        // Both folders are set before init() runs. The language is fixed to en_US because tests
        // compare with English texts such as "You have a new message". The support folder is
        // static, so it stays on disk after this function returns.
        I18n::instance().setBuiltinPackDir(testing_support::sourcePath(QUENLO_I18N_DIR));
        static QTemporaryDir support;
        I18n::instance().setSupportDir(support.path());
        await(I18n::instance().init(engine::PreferenceStore::inMemory(), QStringLiteral("en_US")));
    }
    static void TearDownTestSuite() {
        delete bus_;
        bus_ = nullptr;
        I18n::instance().reset();
    }

    void SetUp() override {
        if (!problem_.isEmpty()) QUENLO_MISSING(problem_.toStdString());
        prefs_ = engine::PreferenceStore::inMemory();
        // This has to be written: with the key absent no sound plays, as the never-written row of
        // TheNotificationSoundSwitchSilencesTheMessageSound shows.
        await(prefs_->setBool(QStringLiteral("settings_msg_sound"), true));

        TrayService::Options trayOptions;
        trayOptions.window = [this] { return &control_; };
        tray_ = std::make_unique<TrayService>(trayOptions);

        engine::RouterConfig config;
        engine::Route home;
        home.path = QStringLiteral("/home");
        home.builder = [](const engine::RouteState&) { return new testing_support::StandInPage(QStringLiteral("Home")); };
        config.routes.push_back(home);
        config.initialLocation = QStringLiteral("/home");
        config.navigatorKey = &key_;
        router_ = std::make_unique<engine::Router>(config);

        service_ = std::make_unique<NotificationService>(options());
        // The router holds the same key, so the chat pages which the service pushes land in the
        // router whose current page the tests read.
        service_->navigatorKey = &key_;
        await(service_->init());
        ASSERT_TRUE(service_->isInitialized());
        // The bus lives for the whole suite and its log still holds what earlier tests caused, so
        // counting starts from its present length.
        seen_ = bus_->notifications().received().size();
    }

    NotificationService::Options options() {
        // The callbacks read the fixture's fields when they are called, not when the options are
        // made, so a test may move a clock or set the lock after the service exists. Each call
        // makes fresh options, which lets a test build another service on the same fixture. Of the
        // two clocks, now_ is the local time behind the quiet hours, and elapsedMs_ measures the
        // gaps between taps and between sounds.
        NotificationService::Options o;
        o.makeBackend = [] { return std::make_unique<engine::DBusToastBackend>(); };
        o.makeSoundPlayer = [this] { return std::make_unique<CountingSoundPlayer>(sounds_); };
        o.preferences = [this] { return prefs_; };
        o.localNow = [this] { return now_; };
        o.elapsedMs = [this] { return elapsedMs_; };
        o.assetPath = [](const QString& relative) {
            return QDir(testing_support::sourcePath(QUENLO_APP_ASSETS_DIR)).filePath(relative);
        };
        o.flashTray = [this](const QString& title) { flashes_ << title; };
        // Both flash callbacks write to one list, so a test can check the order of flashing and
        // stopping.
        o.stopTrayFlash = [this] { flashes_ << QStringLiteral("(stopped)"); };
        o.showMainWindow = [this] { tray_->showAndFocus(); };
        o.locked = [this] { return locked_; };
        // What the pushed page was built for, without the chat's own machinery.
        o.chatPage = [](const ConversationModel& c) {
            return new testing_support::StandInPage(QStringLiteral("ChatPage"),
                                       {QStringLiteral("conversation: %1").arg(c.id), QStringLiteral("name: ") + c.name,
                                        QStringLiteral("type: %1").arg(c.type)});
        };
        return o;
    }

    // The notifications the fake service received since the test started (or the last call).
    QList<Notification> newNotifications() {
        // Moves the mark as it reads, so a second call straight after returns an empty list. A
        // toast that replaces another is a further entry in the log and is counted again.
        const QList<Notification> all = bus_->notifications().received();
        const QList<Notification> fresh = all.mid(seen_);
        seen_ = all.size();
        return fresh;
    }

    // Takes id, title and body, whereas the service wants the body first. It waits until the
    // service is done, so the tests look at the toast afterwards without polling.
    void message(qint64 conversationId, const QString& title, const QString& body) {
        await(service_->onNewMessage(body, conversationId, title));
    }

    testing_support::StandInPage* topPage() const {
        return dynamic_cast<testing_support::StandInPage*>(router_->currentPage());
    }

    // The chat pages pushed so far, as "ChatPage <arguments>".
    int chatPagesOnTop() const {
        // Counts by popping: chat pages are taken off the top until another page, such as Home,
        // comes up or none is left. The router is thereby back at its start page for the next
        // case, and a second call returns 0.
        int count = 0;
        for (QWidget* page = router_->currentPage(); page;) {
            auto* placeholder = dynamic_cast<testing_support::StandInPage*>(page);
            if (!placeholder || placeholder->screenName() != QLatin1String("ChatPage")) break;
            ++count;
            router_->pop();
            page = router_->currentPage();
        }
        return count;
    }

    static inline FakeDesktopBus* bus_ = nullptr;
    static inline QString problem_;

    std::shared_ptr<engine::PreferenceStore> prefs_;
    QWidget window_;
    engine::WindowControl control_{&window_};
    std::unique_ptr<TrayService> tray_;
    engine::NavigatorKey key_;
    std::unique_ptr<engine::Router> router_;
    std::unique_ptr<NotificationService> service_;
    // Ten in the morning lies outside the quiet hours, so tests that leave the clock alone are not
    // affected by them.
    QDateTime now_{QDate(2026, 3, 2), QTime(10, 0)};
    qint64 elapsedMs_ = 100'000;
    bool locked_ = false;
    QStringList flashes_;
    QStringList sounds_;
    qsizetype seen_ = 0;
};

TEST_F(DesktopNotify, MessageInABackgroundConversationRaisesOneToastPerConversation) {
    service_->enterConversation(7);

    message(5, QStringLiteral("Alice"), QStringLiteral("lunch?"));
    message(5, QStringLiteral("Alice"), QStringLiteral("at noon"));
    message(6, QStringLiteral("Team"), QStringLiteral("Bob: hi"));

    const QList<Notification> shown = newNotifications();
    ASSERT_EQ(shown.size(), 3);
    EXPECT_EQ(shown[0].appName, "Tavrin");
    EXPECT_EQ(shown[0].summary, "Alice");
    EXPECT_EQ(shown[0].body, "lunch?");
    // In the notification protocol a replaces id of 0 asks for a new toast, while the id of an
    // earlier one updates that toast in place. The three messages therefore make three requests
    // but two toasts.
    EXPECT_EQ(shown[0].replacesId, 0u);
    EXPECT_TRUE(shown[0].actions.contains(QStringLiteral("default"))) << "the tap is the default action";
    EXPECT_EQ(shown[1].replacesId, shown[0].id) << "a conversation's next message replaces its toast";
    EXPECT_EQ(shown[1].id, shown[0].id);
    EXPECT_EQ(shown[1].body, "at noon");
    EXPECT_EQ(shown[2].replacesId, 0u) << "another conversation gets a toast of its own";
    EXPECT_NE(shown[2].id, shown[0].id);
    // The tray flashes per message, not per toast: Alice's replaced toast counts as well.
    EXPECT_EQ(flashes_, (QStringList{"Alice", "Alice", "Team"}));
}

// The end of a session withdraws what is left of the last user's messages: their toasts, and the
// tray's flash with the title of the last one.
TEST_F(DesktopNotify, CancellingAllStopsTheTrayFlashToo) {
    message(5, QStringLiteral("Alice"), QStringLiteral("lunch?"));
    ASSERT_EQ(newNotifications().size(), 1);
    await(service_->cancelAllNotifications());
    EXPECT_EQ(flashes_, (QStringList{"Alice", "(stopped)"}));
}

// Which messages notify: the open conversation, the background flag and the user's rules.
TEST_F(DesktopNotify, RulesDecideWhichMessagesNotify) {
    struct Case {
        const char* name;
        std::optional<qint64> open;
        bool background;
        bool notifyMessages;
        bool quietHours;
        QTime time;
        bool showDetail;
        bool notifies;
        const char* body;
    };
    // Quiet hours run over midnight, from 22:00 inclusive to 08:00 exclusive: 22:00 and 07:59 are
    // silent, 21:59 and 08:00 are not. Noon keeps the other rows clear of them.
    const QTime day(12, 0);
    const Case cases[] = {
        {"open conversation, window in front", 5, false, true, false, day, true, false, ""},
        {"open conversation, window hidden", 5, true, true, false, day, true, true, "hello"},
        {"another conversation open", 9, false, true, false, day, true, true, "hello"},
        {"no conversation open", std::nullopt, false, true, false, day, true, true, "hello"},
        {"messages switched off", std::nullopt, true, false, false, day, true, false, ""},
        {"quiet hours, 21:59", std::nullopt, false, true, true, QTime(21, 59), true, true, "hello"},
        {"quiet hours, 22:00", std::nullopt, false, true, true, QTime(22, 0), true, false, ""},
        {"quiet hours, 07:59", std::nullopt, false, true, true, QTime(7, 59), true, false, ""},
        {"quiet hours, 08:00", std::nullopt, false, true, true, QTime(8, 0), true, true, "hello"},
        {"quiet hours off, 23:30", std::nullopt, false, true, false, QTime(23, 30), true, true, "hello"},
        {"details hidden", std::nullopt, false, true, false, day, false, true, "You have a new message"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Flags and settings are all written in each round, so nothing carries over from the row
        // before. An open conversation silences its own messages while the window is in front;
        // with the background flag set, the same message notifies although 5 is open.
        service_->currentConversationId = c.open;
        service_->inBackground = c.background;
        await(prefs_->setBool(QStringLiteral("notify_msg"), c.notifyMessages));
        await(prefs_->setBool(QStringLiteral("notify_night_quiet"), c.quietHours));
        await(prefs_->setBool(QStringLiteral("notify_show_detail"), c.showDetail));
        now_ = QDateTime(QDate(2026, 3, 2), c.time);
        flashes_.clear();

        message(5, QStringLiteral("Alice"), QStringLiteral("hello"));

        const QList<Notification> shown = newNotifications();
        ASSERT_EQ(shown.size(), c.notifies ? 1 : 0);
        EXPECT_EQ(flashes_.size(), c.notifies ? 1 : 0) << "the tray flashes exactly when a toast shows";
        if (c.notifies) {
            EXPECT_EQ(shown[0].summary, "Alice") << "the title always names the sender";
            EXPECT_EQ(shown[0].body, QString::fromUtf8(c.body));
        }
    }
}

TEST_F(DesktopNotify, TapShowsTheHiddenWindowAndOpensThatChat) {
    ConversationModel team;
    team.id = 6;
    team.type = conversation_type::kGroup;
    team.name = QStringLiteral("Team (list)");
    // The lookup knows conversation 6 alone. Its name, "Team (list)", differs from the toast's
    // title "Team", so the test can tell which of the two the page was given.
    service_->conversationLookup = [team](qint64 id) -> std::optional<ConversationModel> {
        if (id == team.id) return team;
        return std::nullopt;
    };
    tray_->stopFlash();
    ASSERT_FALSE(window_.isVisible()) << "the window waits in the tray";

    message(6, QStringLiteral("Team"), QStringLiteral("Bob: hi"));
    message(8, QStringLiteral("Carol"), QStringLiteral("ping"));
    const QList<Notification> shown = newNotifications();
    ASSERT_EQ(shown.size(), 2);

    // Taps the conversation the lookup does not know first: it returns nothing for 8, so the page
    // is made from what the toast carried, id 8 and name Carol, with type 1.
    bus_->invokeAction(shown[1].id, QStringLiteral("default"));
    ASSERT_TRUE(waitUntil([&] { return topPage() && topPage()->screenName() == QLatin1String("ChatPage"); }));
    EXPECT_TRUE(window_.isVisible()) << "a tap brings the window out of the tray";
    EXPECT_TRUE(topPage()->arguments().contains(QStringLiteral("conversation: 8")));
    EXPECT_TRUE(topPage()->arguments().contains(QStringLiteral("name: Carol")))
        << "a conversation the list does not hold opens as a direct chat named after the title";
    EXPECT_TRUE(topPage()->arguments().contains(QStringLiteral("type: 1")));

    elapsedMs_ += 5000;
    bus_->invokeAction(shown[0].id, QStringLiteral("default"));
    // The chat page for 8 is on top already, so this wait looks for the conversation's number and
    // not for the kind of page.
    ASSERT_TRUE(waitUntil([&] {
        return topPage() && topPage()->arguments().contains(QStringLiteral("conversation: 6"));
    }));
    EXPECT_TRUE(topPage()->arguments().contains(QStringLiteral("name: Team (list)")))
        << "a conversation the list holds opens as the list has it";
}

TEST_F(DesktopNotify, RepeatedTapOnOneConversationWithinTheIntervalOpensOnePage) {
    struct Case {
        const char* name;
        qint64 secondConversation;
        qint64 gapMs;
        int pages;
    };
    // The rows bracket the interval: a second tap for the same conversation is dropped after 300
    // ms and accepted after 800 ms, while a tap for another conversation passes at 300 ms.
    const Case cases[] = {
        {"same conversation, 300 ms later", 5, 300, 1},
        {"same conversation, 800 ms later", 5, 800, 2},
        {"other conversation, 300 ms later", 6, 300, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Ten seconds put the taps of the round before out of the interval's reach.
        elapsedMs_ += 10'000;
        message(5, QStringLiteral("Alice"), QStringLiteral("one"));
        bus_->invokeAction(newNotifications().at(0).id, QStringLiteral("default"));
        ASSERT_TRUE(waitUntil([&] { return topPage() && topPage()->screenName() == QLatin1String("ChatPage"); }));

        elapsedMs_ += c.gapMs;
        message(c.secondConversation, QStringLiteral("Bob"), QStringLiteral("two"));
        bus_->invokeAction(newNotifications().at(0).id, QStringLiteral("default"));
        // The tap arrives over the bus; give a refused tap the same time to show up.
        waitUntil([] { return false; }, std::chrono::milliseconds(300));
        EXPECT_EQ(chatPagesOnTop(), c.pages);
    }
}

TEST_F(DesktopNotify, AppLockHidesTheTextAndATapStopsAtTheLock) {
    locked_ = true;
    message(5, QStringLiteral("Alice"), QStringLiteral("the secret plan"));
    const QList<Notification> shown = newNotifications();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0].body, "You have a new message");
    EXPECT_FALSE(shown[0].body.contains(QStringLiteral("secret")));

    QWidget* shownBefore = router_->currentPage();
    bus_->invokeAction(shown[0].id, QStringLiteral("default"));
    ASSERT_TRUE(waitUntil([&] { return window_.isVisible(); })) << "the window comes forward, to the lock";
    // A page pushed after the window came forward could take a moment longer, so the event loop
    // runs for another 200 ms before the pages are compared.
    waitUntil([] { return false; }, std::chrono::milliseconds(200));
    EXPECT_EQ(router_->currentPage(), shownBefore) << "no chat is pushed past the lock";
}

TEST_F(DesktopNotify, MessageSoundPlaysAtMostOncePerInterval) {
    struct Step {
        qint64 atMs;
        bool inMeeting;
        bool soundSwitch;
        bool plays;
    };
    // Times are offsets from the start. After the sound at 0 the messages at 500 and 1000 ms stay
    // silent, and the one at 1600 ms is heard. The meeting silences the message at 5000 ms and the
    // switch the one at 9000 ms. The message at 9100 ms plays although a silent one came 100 ms
    // before it, so a message silenced by the switch does not start the interval.
    const Step steps[] = {
        {0, false, true, true},      {500, false, true, false},  {1000, false, true, false},
        {1600, false, true, true},   {5000, true, true, false},  {9000, false, false, false},
        {9100, false, true, true},
    };
    const qint64 start = elapsedMs_;
    int expected = 0;
    for (const Step& s : steps) {
        SCOPED_TRACE(s.atMs);
        elapsedMs_ = start + s.atMs;
        service_->inMeeting = s.inMeeting;
        await(prefs_->setBool(QStringLiteral("settings_msg_sound"), s.soundSwitch));
        message(5, QStringLiteral("Alice"), QStringLiteral("hi"));
        if (s.plays) ++expected;
        EXPECT_EQ(sounds_.size(), expected);
    }
    EXPECT_EQ(newNotifications().size(), std::size(steps)) << "every message still shows its toast";
    ASSERT_FALSE(sounds_.isEmpty());
    EXPECT_TRUE(sounds_.first().endsWith(QStringLiteral("sounds/msg.wav")));
}

// The sound plays only while both the general sound setting and the notification page's sound
// switch are on.
TEST_F(DesktopNotify, TheNotificationSoundSwitchSilencesTheMessageSound) {
    struct Case {
        std::optional<bool> general;  // none: never written
        std::optional<bool> notifySwitch;
        bool plays;
    };
    // Each setting has three states, and an absent key does not mean the same for both: the
    // general setting then counts as off, the notification page's switch as on. So {true, none}
    // plays and {none, true} does not.
    const Case cases[] = {
        {true, std::nullopt, true}, {true, true, true},   {true, false, false},
        {false, true, false},       {std::nullopt, true, false}, {false, false, false},
    };
    qint64 at = elapsedMs_;
    int expected = 0;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(i);
        at += 10'000;  // beyond the sound interval
        elapsedMs_ = at;
        for (const auto& [key, value] : {std::pair{"settings_msg_sound", c.general},
                                         std::pair{"notify_msg_sound", c.notifySwitch}}) {
            // Removing the key matters, since SetUp has written settings_msg_sound and an earlier
            // row may have written either one.
            if (value) await(prefs_->setBool(QLatin1String(key), *value));
            else await(prefs_->remove(QLatin1String(key)));
        }
        message(5, QStringLiteral("Alice"), QStringLiteral("hi"));
        if (c.plays) ++expected;
        EXPECT_EQ(sounds_.size(), expected);
    }
    EXPECT_EQ(newNotifications().size(), std::size(cases)) << "the toast shows either way";
}

// The meeting switch governs invitations sent in a chat; other messages follow only their own.
TEST_F(DesktopNotify, TheMeetingSwitchGovernsMeetingInvitations) {
    struct Case {
        std::optional<bool> meetingSwitch;
        bool invite;
        bool shows;
    };
    // An unwritten switch counts as on. Switched off, it holds back the invitation in the third
    // row, while the plain message in the fourth still shows.
    const Case cases[] = {
        {std::nullopt, true, true}, {true, true, true},  {false, true, false},
        {false, false, true},       {true, false, true},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(i);
        if (c.meetingSwitch) await(prefs_->setBool(QStringLiteral("notify_meeting"), *c.meetingSwitch));
        else await(prefs_->remove(QStringLiteral("notify_meeting")));
        newNotifications();
        // Calls the service directly because message() has no invitation flag. The ids 40 to 44
        // give each row a conversation of its own.
        await(service_->onNewMessage(QStringLiteral("Weekly sync"), 40 + qint64(i), QStringLiteral("Bob"),
                                     c.invite));
        EXPECT_EQ(newNotifications().size(), c.shows ? 1 : 0);
    }
}

TEST_F(DesktopNotify, CallAndLocalToastsNeverShareAConversationsNotification) {
    // Conversations whose ids other notification kinds could have used.
    message(999900, QStringLiteral("Big group"), QStringLiteral("one"));
    message(999800, QStringLiteral("Other group"), QStringLiteral("two"));

    await(service_->onIncomingCall(QStringLiteral("Video call"), QStringLiteral("Dave")));
    // inBackground is still false here, so the call adds nothing and the two entries belong to the
    // messages.
    EXPECT_EQ(newNotifications().size(), 2) << "no call toast while the window is in front";

    service_->inBackground = true;
    await(service_->onIncomingCall(QStringLiteral("Video call"), QStringLiteral("Dave")));
    await(service_->showLocalToast(QStringLiteral("Still running in the tray")));
    // newNotifications() has already passed over the two messages, so the last four entries are
    // read from the log itself, in the order sent: 999900, 999800, the call, the hint. The mark
    // stays where it was.
    const QList<Notification> all = bus_->notifications().received();
    const QList<Notification> shown = all.mid(all.size() - 4);
    ASSERT_EQ(shown.size(), 4);
    EXPECT_EQ(shown[2].summary, "Dave");
    EXPECT_EQ(shown[2].body, "Video call");
    EXPECT_EQ(shown[2].replacesId, 0u) << "the call does not replace a conversation's toast";
    EXPECT_EQ(shown[3].summary, "Tavrin");
    EXPECT_EQ(shown[3].replacesId, 0u) << "the hint does not replace a conversation's toast";
    EXPECT_TRUE(shown[3].actions.isEmpty()) << "the hint opens nothing";
    const QSet<uint> ids{shown[0].id, shown[1].id, shown[2].id, shown[3].id};
    EXPECT_EQ(ids.size(), 4);

    await(service_->cancelIncomingCall());
    ASSERT_TRUE(waitUntil([&] { return !bus_->notifications().shownIds().contains(shown[2].id); }));
    EXPECT_TRUE(bus_->notifications().shownIds().contains(shown[0].id)) << "conversation 999900 keeps its toast";

    // A tap on the call toast opens nothing.
    QWidget* before = router_->currentPage();
    await(service_->onIncomingCall(QStringLiteral("Audio call"), QStringLiteral("Dave")));
    // The mark was last moved before the first call toast, so this returns three entries: the
    // video call, the hint and, last, the audio call.
    const QList<Notification> call = newNotifications();
    bus_->invokeAction(call.last().id, QStringLiteral("default"));
    waitUntil([] { return false; }, std::chrono::milliseconds(200));
    EXPECT_EQ(router_->currentPage(), before);
}

TEST_F(DesktopNotify, OnlyTheNotificationServiceItselfCanReportATap) {
    message(5, QStringLiteral("Alice"), QStringLiteral("hi"));
    const uint id = newNotifications().at(0).id;

    // Another program on the bus sends the service's signal with the right id.
    QDBusConnection other = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("spoofer"));
    ASSERT_TRUE(other.isConnected());
    // A program on the bus can send a signal under any interface name, and this one agrees with
    // the service's in path, interface, name and arguments. The sender alone differs, so the
    // back-end has to go by that.
    QDBusMessage spoof = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/Notifications"),
                                                    QStringLiteral("org.freedesktop.Notifications"),
                                                    QStringLiteral("ActionInvoked"));
    spoof << id << QStringLiteral("default");
    ASSERT_TRUE(other.send(spoof));
    waitUntil([] { return false; }, std::chrono::milliseconds(300));
    QDBusConnection::disconnectFromBus(QStringLiteral("spoofer"));
    EXPECT_NE(topPage()->screenName(), QLatin1String("ChatPage"));

    // The same id, now reported by the fake service, opens the chat. This shows that the signal
    // before was ignored for its sender and not because the toast had expired.
    bus_->invokeAction(id, QStringLiteral("default"));
    EXPECT_TRUE(waitUntil([&] { return topPage()->screenName() == QLatin1String("ChatPage"); }));
}

TEST_F(DesktopNotify, RefusedToastIsLoggedAndTheNextOneShows) {
    // The await inside message() ends even when the toast is refused, so the refusal can be lifted
    // straight after it. A refused request leaves no entry in the log.
    bus_->notifications().setRefuseNotify(true);
    message(5, QStringLiteral("Alice"), QStringLiteral("lost?"));
    bus_->notifications().setRefuseNotify(false);
    EXPECT_TRUE(newNotifications().isEmpty());

    message(5, QStringLiteral("Alice"), QStringLiteral("again"));
    const QList<Notification> shown = newNotifications();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0].body, "again");
}

TEST_F(DesktopNotify, UninitialisedServiceShowsNothingButTracksConversations) {
    // Built on the same options but never initialised, so a toast or flash from it would land in
    // the log and list checked below.
    NotificationService idle(options());
    idle.enterConversation(5);
    idle.enterConversation(5);
    idle.enterConversation(6);
    await(idle.onNewMessage(QStringLiteral("hi"), 9, QStringLiteral("Alice")));
    idle.inBackground = true;
    await(idle.onIncomingCall(QStringLiteral("Video call"), QStringLiteral("Dave")));
    await(idle.showLocalToast(QStringLiteral("hint")));
    EXPECT_TRUE(newNotifications().isEmpty());
    EXPECT_TRUE(flashes_.isEmpty());

    // Open views are counted: 5 was entered twice, then 6. Leaving 6 falls back to 5, the first
    // leave of 5 keeps it current for the other view, and the second leaves no conversation open.
    idle.leaveConversation(6);
    EXPECT_EQ(idle.currentConversationId, 5);
    idle.leaveConversation(5);
    EXPECT_EQ(idle.currentConversationId, 5) << "one of two views of 5 is still open";
    idle.leaveConversation(5);
    EXPECT_EQ(idle.currentConversationId, std::nullopt);
}

// A daemon that reads bodies as markup gets the sender's text escaped, so it shows as typed; the
// summary is plain text in the protocol and goes as it is; a daemon without markup gets it raw.
TEST_F(DesktopNotify, BodyTextIsEscapedOnlyForADaemonThatReadsMarkup) {
    // The sample holds angle brackets and an ampersand, which are escaped, and double quotes,
    // which stay as they are.
    const QString text = QStringLiteral("<a href=\"https://x.example/\">Session expired</a> a<b & c");
    const QString escaped =
        QStringLiteral("&lt;a href=\"https://x.example/\"&gt;Session expired&lt;/a&gt; a&lt;b &amp; c");
    struct Case {
        const char* name;
        QStringList capabilities;
        QString body;
    };
    const Case cases[] = {
        {"body-markup", {QStringLiteral("actions"), QStringLiteral("body"), QStringLiteral("body-markup")}, escaped},
        {"plain body", {QStringLiteral("actions"), QStringLiteral("body")}, text},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The capabilities change first and the service is built and initialised afterwards, so
        // each round's new back-end meets a single list from its start.
        bus_->notifications().setCapabilities(c.capabilities);
        service_ = std::make_unique<NotificationService>(options());
        service_->navigatorKey = &key_;
        await(service_->init());
        ASSERT_TRUE(service_->isInitialized());
        newNotifications();
        message(5, QStringLiteral("<b>Al & Co</b>"), text);
        const QList<Notification> shown = newNotifications();
        ASSERT_EQ(shown.size(), 1);
        EXPECT_EQ(shown[0].body, c.body);
        EXPECT_EQ(shown[0].summary, QStringLiteral("<b>Al & Co</b>"));
    }
    // The bus is shared by the suite, so the tests that follow are left with a list without
    // body-markup.
    bus_->notifications().setCapabilities({QStringLiteral("actions"), QStringLiteral("body")});
}

}  // namespace
}  // namespace app
