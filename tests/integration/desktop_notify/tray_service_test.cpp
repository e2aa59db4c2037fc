/*
 * Plays the desktop's side of the tray. A fake bus takes the icon's registration, then D-Bus
 * property reads and method calls stand for what a tray host shows and clicks, and the results are
 * compared with the service's own state and a real window. The suite starts the bus and the
 * English texts once, while each fixture test builds its own window, control and service. SetUp
 * finds the new icon by waiting for the watcher's list to grow, so bus, item count and language
 * carry over from test to test. The last test needs none of this and runs the service with an icon
 * path that does not exist.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QMenu>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include "core/i18n/i18n.h"
#include "core/theme/app_theme.h"
#include "core/tray/tray_service.h"
#include "engine/storage/preference_store.h"
#include "engine/window/window_control.h"
#include "tests/support/await.h"
#include "tests/support/fake_dbus/fake_desktop_bus.h"
#include "tests/support/missing_service.h"
#include "tests/support/test_paths.h"

namespace app {
namespace {

using namespace std::chrono_literals;
using testing_support::await;
using testing_support::FakeDesktopBus;
using testing_support::waitUntil;

QString assetPath(const QString& relative) {
    return QDir(testing_support::sourcePath(QUENLO_APP_ASSETS_DIR)).filePath(relative);
}

// The tray icon as the desktop's tray host sees it: a StatusNotifierItem on the session bus that
// registered with the (fake) watcher.
class TrayOnDesktop : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Moves the standard paths to test locations, so that a run cannot touch the user's own
        // settings.
        QStandardPaths::setTestModeEnabled(true);
        // Before anything asks whether a tray exists: the answer is kept for the run.
        bus_ = new FakeDesktopBus();
        // An empty text means the bus is up. A problem is kept rather than reported here, and
        // SetUp reports it for the test at hand.
        problem_ = bus_->start();
        I18n::instance().reset();
        I18n::instance().setBuiltinPackDir(testing_support::sourcePath(QUENLO_I18N_DIR));
        // Static so that the directory outlives this function. A plain local would delete it on
        // return while I18n still held its path.
        static QTemporaryDir support;
        I18n::instance().setSupportDir(support.path());
        // A fixed locale, because the tests compare literal English texts such as "Show window"
        // whatever the machine's language is.
        await(I18n::instance().init(engine::PreferenceStore::inMemory(), QStringLiteral("en_US")));
        AppTheme::apply(*qApp);
    }
    static void TearDownTestSuite() {
        delete bus_;
        bus_ = nullptr;
        I18n::instance().reset();
    }

    void SetUp() override {
        if (!problem_.isEmpty()) QUENLO_MISSING(problem_.toStdString());
        if (QGuiApplication::platformName() != QLatin1String("xcb")) {
            QUENLO_MISSING("a display with a windowing system (QUENLO_TEST_DISPLAY)");
        }
        TrayService::Options options;
        options.window = [this] { return &control_; };
        options.assetPath = &assetPath;
        tray_ = std::make_unique<TrayService>(options);
        // MenuEntries depends on this: exit must come out as a closeRequested signal with the
        // window still visible.
        control_.setPreventClose(true);
        await(tray_->init());
        ASSERT_TRUE(tray_->isReady());
        // The bus is shared, so the icon is recognised by growth: the first test waits for more
        // than 0 items, and if it leaves 1 behind the next waits for a second. This counts on the
        // watcher keeping the entries of icons that are gone.
        ASSERT_TRUE(waitUntil([&] { return bus_->watcher().items().size() > itemsBefore_; }))
            << "the icon registers with the tray host";
        const auto item = bus_->watcher().items().last();
        // Qt names its item by a bus name of its own, served at the standard path.
        itemService_ = item.service.startsWith(QLatin1Char('/')) ? item.sender : item.service;
        // A registration may carry an object path or a bus name. One starting with a slash is the
        // path, and the name is then the sender's; one like ":1.42" is the name, and the path is
        // the standard one.
        itemPath_ = item.service.startsWith(QLatin1Char('/')) ? item.service : QStringLiteral("/StatusNotifierItem");
        // Taken after this test's icon is in, so it is both the mark for the next test and the
        // count that a repeated init must not raise.
        itemsBefore_ = bus_->watcher().items().size();
    }

    // What the tray host reads: a property of the item, over the bus.
    QVariant itemProperty(const QString& name) const {
        QDBusMessage get = QDBusMessage::createMethodCall(itemService_, itemPath_,
                                                          QStringLiteral("org.freedesktop.DBus.Properties"),
                                                          QStringLiteral("Get"));
        get << QStringLiteral("org.kde.StatusNotifierItem") << name;
        // The item answers from this thread: wait with the event loop running.
        const QDBusMessage reply = QDBusConnection::sessionBus().call(get, QDBus::BlockWithGui, 5000);
        // An error, a timeout after 5 seconds and an empty reply all give an invalid QVariant,
        // which callers have to expect.
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return {};
        // Get wraps its result in a D-Bus variant, so the value has to be unwrapped once more.
        return reply.arguments().first().value<QDBusVariant>().variant();
    }

    // The tooltip's text as the host shows it (the title of the (sa(iiay)ss) structure).
    QString hostToolTip() const {
        // Returns an empty string when the property could not be read, so a comparison fails with
        // a readable message.
        const QVariant value = itemProperty(QStringLiteral("ToolTip"));
        if (!value.canConvert<QDBusArgument>()) return {};
        const QDBusArgument arg = value.value<QDBusArgument>();
        QString iconName, title, text;
        // A QDBusArgument is read strictly front to back, so these steps have to follow the
        // signature: a string, the array of (width, height, bytes) images, then two strings.
        arg.beginStructure();
        arg >> iconName;
        arg.beginArray();
        // The images are not used but must be consumed, since the title lies behind them in the
        // stream.
        while (!arg.atEnd()) {
            int width = 0, height = 0;
            QByteArray data;
            arg.beginStructure();
            arg >> width >> height >> data;
            arg.endStructure();
        }
        arg.endArray();
        arg >> title >> text;
        arg.endStructure();
        return title;
    }

    // The host passes a click on the icon to the item.
    void hostCalls(const char* method) {
        // Waits for the item's reply with the event loop running, because the item lives in this
        // same thread. The reply itself is ignored; tests look at the window and the flash
        // instead.
        QDBusMessage call = QDBusMessage::createMethodCall(itemService_, itemPath_,
                                                           QStringLiteral("org.kde.StatusNotifierItem"),
                                                           QLatin1String(method));
        // Activate and ContextMenu both take a screen position as two integers. The values do not
        // matter here, but their number and type do.
        call << 10 << 10;
        QDBusConnection::sessionBus().call(call, QDBus::BlockWithGui, 5000);
    }

    // Separators count as entries: 0 is show, 1 minimise, 2 the separator and 3 exit. The menu is
    // fetched anew on each call, so the index also holds after refreshMenu.
    QAction* menuEntry(int index) const { return tray_->contextMenu()->actions().at(index); }

    static inline FakeDesktopBus* bus_ = nullptr;
    static inline QString problem_;
    static inline qsizetype itemsBefore_ = 0;

    // The order matters: members are destroyed from the bottom up, so the service goes before the
    // control it reaches through its callback, and the control before its window.
    QWidget window_;
    engine::WindowControl control_{&window_};
    std::unique_ptr<TrayService> tray_;
    QString itemService_;
    QString itemPath_;
};

TEST_F(TrayOnDesktop, IconShowsWithTooltipAndMenu) {
    EXPECT_EQ(hostToolTip(), "Tavrin");
    QStringList texts;
    for (QAction* action : tray_->contextMenu()->actions()) texts << (action->isSeparator() ? "-" : action->text());
    EXPECT_EQ(texts, (QStringList{"Show window", "Minimize", "-", "Exit"}));

    await(tray_->init());
    EXPECT_EQ(bus_->watcher().items().size(), itemsBefore_) << "a second init shows no second icon";
}

TEST_F(TrayOnDesktop, FlashAlternatesEvery600msAndRestartsWithTheNewTitle) {
    QElapsedTimer clock;
    clock.start();
    tray_->flash(QStringLiteral("Alice"));
    EXPECT_EQ(hostToolTip(), QStringLiteral("\U0001F514 Alice"));
    ASSERT_TRUE(waitUntil([&] { return tray_->isBlankShown(); }, 3s));
    // The blink interval is 600 ms; 50 ms of slack allows for an imprecise timer, yet a blank
    // shown at once would still fail.
    EXPECT_GE(clock.elapsed(), 550) << "the first change comes one interval after the flash";
    ASSERT_TRUE(waitUntil([&] { return !tray_->isBlankShown(); }, 3s)) << "and the icon comes back";

    // Puts the second flash partway into a running interval, so it meets a flash already in
    // progress.
    QTest::qWait(100);
    tray_->flash(QStringLiteral("Team"));
    EXPECT_EQ(hostToolTip(), QStringLiteral("\U0001F514 Team"));
    EXPECT_FALSE(tray_->isBlankShown()) << "the flash restarts from the normal icon";
    EXPECT_TRUE(tray_->isFlashing());

    tray_->stopFlash();
    EXPECT_FALSE(tray_->isFlashing());
    EXPECT_EQ(hostToolTip(), "Tavrin");
    // Longer than one 600 ms interval, so a timer left running would have shown the blank icon by
    // now.
    QTest::qWait(700);
    EXPECT_FALSE(tray_->isBlankShown()) << "no tick follows stopFlash";
}

TEST_F(TrayOnDesktop, ClicksOnTheIcon) {
    struct Case {
        const char* method;
        bool showsWindow;
    };
    // Activate is the left click; ContextMenu the right click, which opens the menu and leaves
    // the flash on.
    for (const Case& c : {Case{"Activate", true}, Case{"ContextMenu", false}}) {
        SCOPED_TRACE(c.method);
        // Both cases start hidden and flashing, since the Activate case ends with the window shown
        // and the flash off.
        window_.hide();
        tray_->flash(QStringLiteral("Alice"));
        hostCalls(c.method);
        if (c.showsWindow) {
            ASSERT_TRUE(waitUntil([&] { return window_.isVisible(); }));
            EXPECT_FALSE(tray_->isFlashing());
        } else {
            // Nothing is expected to happen, so there is no condition to wait for; the pause gives
            // a wrong reaction time to appear.
            QTest::qWait(200);
            EXPECT_FALSE(window_.isVisible());
            EXPECT_TRUE(tray_->isFlashing());
        }
    }
}

TEST_F(TrayOnDesktop, MenuEntries) {
    window_.hide();
    tray_->flash(QStringLiteral("Alice"));
    // The results are checked without waiting, so the entry has to act before trigger() returns.
    menuEntry(0)->trigger();
    EXPECT_TRUE(window_.isVisible()) << "show";
    EXPECT_FALSE(tray_->isFlashing());

    QSignalSpy minimized(&control_, &engine::WindowControl::minimized);
    menuEntry(1)->trigger();
    EXPECT_TRUE(waitUntil([&] { return minimized.count() > 0 || control_.isMinimized(); })) << "minimise";

    QSignalSpy closeRequested(&control_, &engine::WindowControl::closeRequested);
    // Hidden again, otherwise the check that exit shows the window would pass without exit doing
    // anything.
    window_.hide();
    menuEntry(3)->trigger();
    EXPECT_TRUE(window_.isVisible()) << "exit shows the window first";
    EXPECT_EQ(closeRequested.count(), 1) << "exit asks the guarded close; it never ends the program itself";
}

TEST_F(TrayOnDesktop, MinimiseLeavesAWindowHiddenInTheTrayThere) {
    window_.show();
    ASSERT_TRUE(waitUntil([&] { return window_.isVisible(); }));
    window_.hide();
    // Created after the first show, so that only a show caused by the menu entry is counted.
    QSignalSpy shown(&control_, &engine::WindowControl::shown);
    menuEntry(1)->trigger();
    QTest::qWait(200);
    EXPECT_FALSE(window_.isVisible()) << "not shown minimised on the task bar";
    EXPECT_EQ(shown.count(), 0);
}

// Back from the tray (menu or click) the window is as it was: a maximised one stays maximised.
TEST_F(TrayOnDesktop, ShowingRestoresTheWindowAsItWas) {
    struct Case {
        const char* name;
        bool maximised;
        bool hiddenInTheTray;  // else minimised on the task bar
        bool byClick;          // else the menu's "show"
    };
    const Case cases[] = {
        {"maximised, in the tray, menu", true, true, false},
        {"maximised, in the tray, click", true, true, true},
        {"maximised, on the task bar, menu", true, false, false},
        {"normal, in the tray, menu", false, true, false},
        {"normal, on the task bar, click", false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The window is shared by all rows, so the state left by the row before is cleared first.
        window_.showNormal();
        if (c.maximised) window_.showMaximized();
        ASSERT_TRUE(waitUntil([&] { return window_.isVisible() && window_.isMaximized() == c.maximised; }));
        // Rows for the tray minimise as well before hiding, so coming back has to undo both.
        control_.minimize();
        ASSERT_TRUE(control_.isMinimized());
        if (c.hiddenInTheTray) window_.hide();
        // This display has no window manager: its answers to the minimise and the hide reach the
        // window later, and one that came after the restore below would minimise it again. A
        // person's click on the tray always comes after them.
        QTest::qWait(300);

        if (c.byClick) {
            hostCalls("Activate");
        } else {
            menuEntry(0)->trigger();
        }
        ASSERT_TRUE(waitUntil([&] { return window_.isVisible() && !window_.isMinimized(); }))
            << "window state " << int(window_.windowState());
        // Qt keeps the two states as separate flags: maximised (2) and minimised (1) together make
        // 3. Restoring must clear only the 1 and leave 2; a plain showNormal() would end at 0 and
        // fail the maximised rows.
        EXPECT_EQ(window_.isMaximized(), c.maximised);
    }
}

TEST_F(TrayOnDesktop, LanguageChangeRebuildsTheMenuButKeepsAFlashingTooltip) {
    tray_->flash(QStringLiteral("Alice"));
    await(I18n::instance().setLocale(QStringLiteral("zh")));
    await(tray_->refreshMenu());
    EXPECT_EQ(menuEntry(0)->text(), "显示窗口");
    EXPECT_EQ(menuEntry(3)->text(), "退出");
    EXPECT_EQ(hostToolTip(), QStringLiteral("\U0001F514 Alice"));

    // Rendered for looking at, in both languages.
    QDir().mkpath(testing_support::buildPath(QUENLO_SCREENS_DIR));
    // English comes last on purpose: the language is process-wide, and this leaves it as the suite
    // set it up.
    for (const char* lang : {"zh", "en"}) {
        await(I18n::instance().setLocale(QLatin1String(lang)));
        await(tray_->refreshMenu());
        QMenu* menu = tray_->contextMenu();
        // The menu is never opened here, so its style and size have to be settled by hand before
        // it can be grabbed.
        menu->ensurePolished();
        menu->adjustSize();
        const QString path = testing_support::buildPath(QUENLO_SCREENS_DIR "/tray_menu_%1.png")
                                 .arg(QLatin1String(lang));
        EXPECT_TRUE(menu->grab().save(path)) << path.toStdString();
    }
}

// Uses no fixture, as no icon ever registers: the missing icon file leaves the tray not ready, and
// flash, stop and refresh must then do nothing.
TEST(TrayWithoutIcon, FlashAndStopLeaveAnUninitialisedTrayAlone) {
    QWidget window;
    engine::WindowControl control(&window);
    TrayService::Options options;
    options.window = [&] { return &control; };
    options.assetPath = [](const QString&) { return QStringLiteral("/nonexistent/tray.ico"); };
    TrayService tray(options);
    await(tray.init());
    EXPECT_FALSE(tray.isReady()) << "no icon file, no tray";
    tray.flash(QStringLiteral("Alice"));
    EXPECT_FALSE(tray.isFlashing());
    tray.stopFlash();
    await(tray.refreshMenu());
    EXPECT_EQ(tray.contextMenu(), nullptr);

    tray.showAndFocus();
    EXPECT_TRUE(window.isVisible()) << "the window still comes back without a tray";
}

}  // namespace
}  // namespace app
