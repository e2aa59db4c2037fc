// The profile sheet of the wide layout, opened from the side bar of a signed-in shell: its menu,
// its page stack, sign-out and the two settings pages it owns.

#include "tests/integration/app_login/app_login_fixture.h"

#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>

#include "core/i18n/locale_notifier.h"
#include "core/shell/main_shell.h"
#include "core/shell/side_bar.h"
#include "core/shell/side_bar_item.h"
#include "core/theme/app_theme.h"
#include "core/update/app_build.h"
#include "features/meeting/pages/recording_list_page.h"
#include "features/profile/pages/general_settings_page.h"
#include "features/profile/pages/language_settings_page.h"
#include "features/profile/pages/profile_sheet_content.h"
#include "features/profile/pages/profile_sheet_rules.h"
#include "features/profile/widgets/language_row.h"
#include "features/profile/widgets/profile_right_panel.h"
#include "features/profile/widgets/settings_page_frame.h"
#include "features/profile/widgets/settings_switch.h"
#include "features/profile/widgets/sheet_icon_button.h"
#include "features/profile/widgets/sheet_item.h"
#include "features/profile/widgets/sheet_page_stack.h"
#include "shared/widgets/confirm_dialog.h"
#include "shared/widgets/keyboard_tap.h"
#include "shared/widgets/dialog_button.h"
#include "shared/widgets/modal_overlay.h"
#include "tests/support/tap_keys.h"
#include "tests/support/test_paths.h"

namespace app::login_testing {
namespace {

using testing_support::await;
using testing_support::waitUntil;

// The size at which the shell has the side bar whose settings button opens the sheet.
constexpr QSize kWide{1280, 800};
const QString kMessageSoundKey = QLatin1String(GeneralSettingsPage::kMessageSoundKey);

// Starts each test with a signed-in user and the sheet already open. The helpers look widgets up
// afresh on every call, because closing and reopening the sheet replaces them.
class ProfileSheetTest : public AppLoginTest {
protected:
    void SetUp() override {
        AppLoginTest::SetUp();
        // A fatal failure in the base set-up returns only from that function, so it has to be
        // checked here before going on.
        if (HasFatalFailure()) return;
        router(kWide);
        signInByClicks();
        ASSERT_TRUE(reaches("/im"));
        // Reaching the route does not yet mean that the shell's widget exists, so it is waited for
        // separately.
        ASSERT_TRUE(waitUntil([&] { return window_->findChild<MainShell*>() != nullptr; }));
        openSheet();
    }

    // Also used by tests to open a new sheet after closing one. It needs the shell on screen, as
    // it clicks the button in its side bar.
    void openSheet() {
        QTest::mouseClick(window_->findChild<MainShell*>()->sideBar()->settingsButton(),
                          Qt::LeftButton);
        ASSERT_NE(sheet(), nullptr);
        QCoreApplication::processEvents();  // the sheet's first frame
    }

    // Null whenever another page is current, which is how the tests see that the sheet has closed.
    // A pointer kept across a close must not be used again.
    ProfileSheetContent* sheet() {
        return qobject_cast<ProfileSheetContent*>(router().currentPage());
    }
    // Needs an open sheet, as do the helpers built on it.
    SheetPageStack* stack() { return sheet()->pageStack(); }
    // The page the right panel shows on top; null for the placeholder.
    QWidget* topPage() {
        // The stack holds panels that wrap the real pages, so the page is the panel's child. The
        // placeholder panel has none.
        auto* panel = qobject_cast<ProfileRightPanel*>(stack()->top());
        return panel ? panel->child() : nullptr;
    }
    // An empty name stands for the placeholder, so tests can compare names without checking for
    // null.
    QString topPageName() { return topPage() ? topPage()->objectName() : QString(); }

    void tapRow(int id) {
        SheetItem* row = sheet()->menuRow(id);
        ASSERT_NE(row, nullptr) << id;
        // click() presses the row wherever it lies, even if it is scrolled out of view.
        row->click();
        QCoreApplication::processEvents();
    }

    ModalOverlay* dialog() { return ModalOverlay::topmostOn(window_.get()); }
    // Finds the label by its object name. Without a dialog or such a label it returns an empty
    // text, so a comparison fails instead of crashing.
    QString dialogText(const char* label) {
        ModalOverlay* overlay = dialog();
        if (!overlay) return {};
        auto* text = overlay->card()->findChild<QLabel*>(QLatin1String(label));
        return text ? text->text() : QString();
    }
    // The default result is the one for a click beside the dialog, neither confirmed nor
    // cancelled.
    void closeDialog(int result = ModalOverlay::kDismissed) {
        ASSERT_NE(dialog(), nullptr);
        dialog()->finish(result);
        QCoreApplication::processEvents();
    }
    // Works only while a confirm dialog is open; the cast rejects any other kind of card.
    void clickDialogButton(bool confirm) {
        auto* card = dialog()->card();
        auto* confirmDialog = qobject_cast<ConfirmDialog*>(card);
        ASSERT_NE(confirmDialog, nullptr);
        // The casts give both branches of the conditional the same type.
        QAbstractButton* button =
            confirm ? static_cast<QAbstractButton*>(confirmDialog->confirmButton())
                    : static_cast<QAbstractButton*>(confirmDialog->cancelButton());
        button->click();
        QCoreApplication::processEvents();
    }

    // The back action of the page on top: a settings page's own, or the stand-in's.
    void tapBack() {
        QWidget* page = topPage();
        ASSERT_NE(page, nullptr);
        if (auto* frame = page->findChild<SettingsPageFrame*>()) {
            frame->backButton()->click();
        } else if (auto* recordings = qobject_cast<RecordingListPage*>(page)) {
            recordings->backButton()->click();
        } else {
            auto* back = page->findChild<QPushButton*>(QStringLiteral("placeholderBack"));
            ASSERT_NE(back, nullptr) << page->objectName().toStdString();
            back->click();
        }
        QCoreApplication::processEvents();
    }
};

// Goes through ten of the eleven rows and undoes each step, by back or by closing the dialog, so
// every row starts from an empty stack. The update check opens neither a page nor a dialog of its
// own and is tested separately.
TEST_F(ProfileSheetTest, EveryMenuRowReachesItsPageOrDialog) {
    struct Row {
        int id;
        const char* page;    // the page pushed on the right panel, or
        const char* dialog;  // the title (or its text key) of the dialog opened over the sheet
    };
    const Row rows[] = {
        {ProfileSheetContent::kEditProfile, "ProfileEditPage", nullptr},
        {ProfileSheetContent::kRecordings, "RecordingListPage", nullptr},
        {ProfileSheetContent::kDeviceTest, "DeviceTestPage", nullptr},
        {ProfileSheetContent::kNotifications, "NotificationSettingsPage", nullptr},
        {ProfileSheetContent::kPrivacy, "ChangePasswordPage", nullptr},
        {ProfileSheetContent::kLockPassword, nullptr, "lock.setPin"},
        {ProfileSheetContent::kLanguage, "LanguageSettingsPage", nullptr},
        {ProfileSheetContent::kGeneral, "GeneralSettingsPage", nullptr},
        {ProfileSheetContent::kClearChatHistory, nullptr, "profile.clearChatHistory"},
        {ProfileSheetContent::kVersion, nullptr, "Tavrin"},
    };
    // All eleven rows in the order of the menu.
    std::vector<int> order;
    for (SheetItem* row : sheet()->menuRows()) order.push_back(row->item().id);
    // A row's id is not its position: 9 and 10 stand between 6 and 7.
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 9, 10, 7, 8}));

    for (const Row& r : rows) {
        SCOPED_TRACE(r.id);
        tapRow(r.id);
        EXPECT_EQ(sheet()->selectedId(), r.id);
        // Exactly one row may be marked, so the others are checked as well as the chosen one.
        for (SheetItem* row : sheet()->menuRows())
            EXPECT_EQ(row->isSelected(), row->item().id == r.id);
        if (r.page) {
            EXPECT_EQ(stack()->depth(), 1);
            EXPECT_EQ(topPageName(), r.page);
            tapBack();
            EXPECT_EQ(stack()->depth(), 0);
        } else {
            ASSERT_NE(dialog(), nullptr);
            // The version dialog's title is a plain text and not a key, so this relies on the
            // lookup returning an unknown key unchanged.
            EXPECT_EQ(dialogText("dialogTitle"), app::tr(QLatin1String(r.dialog)));
            // A dialog opens over the sheet and pushes nothing onto the right panel.
            EXPECT_EQ(stack()->depth(), 0);
            closeDialog();
        }
    }

    // The recordings list is the user's own.
    tapRow(ProfileSheetContent::kRecordings);
    auto* recordings = qobject_cast<RecordingListPage*>(topPage());
    ASSERT_NE(recordings, nullptr);
    EXPECT_TRUE(recordings->mine());
}

TEST_F(ProfileSheetTest, CheckForUpdatesAsksTheServer) {
    // Earlier requests, such as one made at start-up, are counted first, so that only the one
    // caused by the row is expected on top.
    const int before = server_->requestCount("GET", "/app/version/latest");
    tapRow(ProfileSheetContent::kCheckUpdate);
    EXPECT_EQ(sheet()->selectedId(), ProfileSheetContent::kCheckUpdate);
    EXPECT_TRUE(waitUntil(
        [&] { return server_->requestCount("GET", "/app/version/latest") == before + 1; }));
}

// Choosing a row adds its page on top of those already open instead of replacing them, so three
// choices give a depth of 3 and back walks through them in reverse.
TEST_F(ProfileSheetTest, ChosenPagesStackAndBackReturnsToThePlaceholder) {
    tapRow(ProfileSheetContent::kNotifications);
    tapRow(ProfileSheetContent::kGeneral);
    tapRow(ProfileSheetContent::kLanguage);
    ASSERT_EQ(stack()->depth(), 3);
    EXPECT_EQ(topPageName(), "LanguageSettingsPage");

    // What must be on top after each back: two pages, then the empty name of the placeholder.
    const char* below[] = {"GeneralSettingsPage", "NotificationSettingsPage", ""};
    for (const char* name : below) {
        tapBack();
        EXPECT_EQ(topPageName(), name);
    }
    EXPECT_EQ(stack()->depth(), 0);
    // The depth does not count the placeholder: at 0 the stack still has it as its top panel.
    auto* placeholder = qobject_cast<ProfileRightPanel*>(stack()->top());
    ASSERT_NE(placeholder, nullptr);
    EXPECT_TRUE(placeholder->isPlaceholder());
    EXPECT_TRUE(placeholder->isVisible());
    EXPECT_EQ(placeholder->hint()->text(), app::tr("settings.selectHint"));
}

// The user card is not a menu row: its page goes on top, giving a depth of 2, while the mark stays
// on the row chosen before.
TEST_F(ProfileSheetTest, TheUserCardOpensTheEditPageAndKeepsTheMarkedRow) {
    tapRow(ProfileSheetContent::kNotifications);
    QTest::mouseClick(sheet()->userCard(), Qt::LeftButton);
    EXPECT_EQ(topPageName(), "ProfileEditPage");
    EXPECT_EQ(stack()->depth(), 2);
    EXPECT_EQ(sheet()->selectedId(), ProfileSheetContent::kNotifications);
}

// The lock row takes the mark like any other row, but as it opens a dialog, the page chosen
// earlier stays on top during the dialog and after it.
TEST_F(ProfileSheetTest, TheLockDialogLeavesTheRightPanelAsItWas) {
    tapRow(ProfileSheetContent::kGeneral);
    tapRow(ProfileSheetContent::kLockPassword);
    ASSERT_NE(dialog(), nullptr);
    EXPECT_EQ(sheet()->selectedId(), ProfileSheetContent::kLockPassword);
    EXPECT_EQ(topPageName(), "GeneralSettingsPage");
    closeDialog();
    EXPECT_EQ(topPageName(), "GeneralSettingsPage");
}

TEST_F(ProfileSheetTest, SignOutAsksFirst) {
    struct Case {
        const char* name;
        std::optional<bool> confirm;  // none: dismissed beside the dialog
    };
    // The confirmed case has to come last, as it ends the session and with it the sheet the other
    // two need.
    const Case cases[] = {{"cancelled", false}, {"dismissed", std::nullopt}, {"confirmed", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NE(sheet(), nullptr);
        sheet()->logoutButton()->click();
        QCoreApplication::processEvents();
        ASSERT_NE(dialog(), nullptr);
        EXPECT_EQ(dialogText("dialogTitle"), app::tr("profile.logout"));
        // This asks whether there is an answer at all, not whether it is yes: the cancelled case
        // holds false and still has to click a button.
        if (c.confirm)
            clickDialogButton(*c.confirm);
        else
            closeDialog();
        // An optional without a value never equals true, so the dismissed case goes to the other
        // branch together with the cancelled one.
        if (c.confirm == true) {
            EXPECT_TRUE(reaches("/login"));
            EXPECT_FALSE(container().readState(authProvider).isLoggedIn);
        } else {
            EXPECT_NE(sheet(), nullptr);
            EXPECT_TRUE(container().readState(authProvider).isLoggedIn);
            // Neither way of declining may reach the server.
            EXPECT_EQ(server_->requestCount("POST", "/auth/logout"), 0);
        }
    }
}

TEST_F(ProfileSheetTest, TheCloseButtonAndEscapeCloseTheSheet) {
    // Closes the sheet in both ways; after the first it is opened again, so that Escape starts
    // from an open sheet too.
    sheet()->closeButton()->click();
    QCoreApplication::processEvents();
    EXPECT_EQ(sheet(), nullptr);
    EXPECT_EQ(at(), "/im");

    openSheet();
    tapRow(ProfileSheetContent::kGeneral);  // a new sheet starts with nothing marked
    // The key goes to the sheet itself, so no button inside it needs the focus.
    QTest::keyClick(sheet(), Qt::Key_Escape);
    QCoreApplication::processEvents();
    EXPECT_EQ(sheet(), nullptr);
    openSheet();
    // No row has the id -1, so this means that nothing is marked. The General row marked in the
    // closed sheet and its page have not carried over.
    EXPECT_EQ(sheet()->selectedId(), -1);
    EXPECT_EQ(stack()->depth(), 0);
}

// The sheet's buttons take Enter as they take Space: a menu row and the close button.
TEST_F(ProfileSheetTest, ItsButtonsArePressedByEnterAndSpace) {
    // A widget has the keyboard focus only in an active window; without this the focus checks
    // below would fail.
    window_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
    // Gives the button the focus as the Tab key would and presses the given key. A failed
    // assertion here leaves the lambda, not the test.
    const auto press = [](QWidget* button, const testing_support::TapKey& k) {
        button->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(button->hasFocus());
        QTest::keyClick(button, k.key, k.modifiers);
        QCoreApplication::processEvents();
    };
    for (const auto& k : testing_support::kTapKeys) {
        SCOPED_TRACE(k.name);
        press(sheet()->menuRow(ProfileSheetContent::kGeneral), k);
        EXPECT_EQ(sheet()->selectedId(), ProfileSheetContent::kGeneral);
        EXPECT_EQ(stack()->depth(), 1);
        // The close key ends the sheet, so each round finishes by opening a new one. That is also
        // why the depth is 1 in every round.
        press(sheet()->closeButton(), k);
        EXPECT_EQ(sheet(), nullptr);
        openSheet();
    }
}

// The close button is an icon on the panel, not a raised blue button: its corner shows the panel
// until it has the keyboard, and then its focus frame.
TEST_F(ProfileSheetTest, TheCloseButtonSitsOnThePanelAndShowsItsFocus) {
    // Under the app's theme, whose plain buttons are raised and blue.
    AppTheme::apply(*qApp);
    // A destructor removes the style sheet even when an assertion leaves the test early; set on
    // the application, it would otherwise stay for the tests that follow.
    const struct Unthemed {
        ~Unthemed() { qApp->setStyleSheet(QString()); }
    } unthemed;
    QAbstractButton* close = sheet()->closeButton();
    window_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
    // Takes a new picture on each call, so the same point can be compared before and after the
    // focus arrives.
    const auto corner = [&] {
        QCoreApplication::processEvents();
        // The sheet around it, as the button lets the panel show through.
        const QImage shot = sheet()->grab().toImage();
        // A point one pixel in from the button's left edge, halfway down, in the sheet's
        // coordinates.
        const QPoint at = close->mapTo(sheet(), QPoint(1, close->height() / 2));
        // The picture is in device pixels and the point in logical ones: at a ratio of 2, (100,
        // 20) becomes (200, 40).
        return shot.pixelColor(at * shot.devicePixelRatio());
    };
    // Activating the window may have put the focus on this button, so it is taken away before the
    // unfocused look is checked.
    close->clearFocus();
    EXPECT_EQ(corner(), AppTheme::color(AppTheme::kSurface)) << corner().name().toStdString();
    // The focus arrives as if by Tab, since the frame is meant for keyboard users.
    close->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(close->hasFocus());
    EXPECT_EQ(corner(), QColor::fromRgba(KeyboardTap::kFrameColor))
        << corner().name().toStdString();
}

TEST_F(ProfileSheetTest, TheVersionShowsInTheFooterRowAndAbout) {
    // Keeps the part before the plus sign: "1.4.0+27" would become "1.4.0".
    const QString version = appVersionText().section(u'+', 0, 0);
    // The sheet learns its version asynchronously, so the labels are read only once it has
    // arrived.
    ASSERT_TRUE(waitUntil([&] { return sheet()->version() == version; }));
    EXPECT_EQ(sheet()->footerLabel()->text(), "Tavrin v" + version);
    EXPECT_EQ(sheet()->menuRow(ProfileSheetContent::kVersion)->item().subtitle, "v" + version);

    tapRow(ProfileSheetContent::kVersion);
    const QString about = dialogText("dialogContent");
    // The About text adds the build number: version 1.4.0 with build 27 would show as "v1.4.0
    // (27)".
    EXPECT_TRUE(about.contains(QStringLiteral("v%1 (%2)").arg(version).arg(runningBuildNumber())))
        << about.toStdString();
    closeDialog();
}

TEST_F(ProfileSheetTest, AnUnknownVersionLeavesTheFooterBare) {
    // Built directly and not through the router, so that its version source can be replaced by one
    // that returns an empty text.
    ProfileSheetContent bare(container(), {}, [] { return QString(); });
    QCoreApplication::processEvents();
    EXPECT_EQ(bare.footerLabel()->text(), "Tavrin v");
    const auto& subtitle = bare.menuRow(ProfileSheetContent::kVersion)->item().subtitle;
    // The row may have no subtitle or an empty one; both count as showing no version.
    EXPECT_TRUE(!subtitle || subtitle->isEmpty());
}

TEST_F(ProfileSheetTest, TheGeneralSwitchWritesTheMessageSoundPreference) {
    tapRow(ProfileSheetContent::kGeneral);
    auto* page = qobject_cast<GeneralSettingsPage*>(topPage());
    ASSERT_NE(page, nullptr);
    EXPECT_FALSE(page->soundSwitch()->isChecked());  // absent counts as off

    // One click on and one click off, each compared in three places: the page's value, the switch
    // and the store.
    for (bool expected : {true, false}) {
        page->soundSwitch()->click();
        EXPECT_EQ(page->msgSound(), expected);
        EXPECT_EQ(page->soundSwitch()->isChecked(), expected);
        // A missing value does not equal false, so the second round also shows that turning the
        // sound off writes false and does not just remove the key.
        EXPECT_EQ(prefs_->getBool(kMessageSoundKey), expected);
    }
}

TEST_F(ProfileSheetTest, TheGeneralPageShowsOffUntilTheStoreArrives) {
    await(prefs_->setBool(kMessageSoundKey, true));
    // The callback refers to this variable, so it returns null until the test assigns the store
    // further down.
    std::shared_ptr<engine::PreferenceStore> source;  // not open yet
    GeneralSettingsPage page(container(), [&source] { return source; });
    QCoreApplication::processEvents();
    // The stored value is true, but the page asked for the store and got null, so the switch stays
    // off.
    EXPECT_FALSE(page.soundSwitch()->isChecked());

    // A toggle with the store now open fetches it first and writes through it.
    source = prefs_;
    // The click turns the off that is shown into on. It must not flip the stored true, which would
    // leave the switch off.
    page.soundSwitch()->click();
    EXPECT_TRUE(page.soundSwitch()->isChecked());
    EXPECT_EQ(prefs_->getBool(kMessageSoundKey), true);

    // A new page reads the store only when events run, so it is off right after construction and
    // on after processEvents, even though the store is there from the start.
    GeneralSettingsPage reopened(container(), [this] { return prefs_; });
    EXPECT_FALSE(reopened.soundSwitch()->isChecked());
    QCoreApplication::processEvents();
    EXPECT_TRUE(reopened.soundSwitch()->isChecked());
}

TEST_F(ProfileSheetTest, TheLanguagePageAppliesTheChoiceAndStaysOpen) {
    tapRow(ProfileSheetContent::kLanguage);
    auto* page = qobject_cast<LanguageSettingsPage*>(topPage());
    ASSERT_NE(page, nullptr);
    // Asserted and not just expected, because fixed positions in this list are used below.
    ASSERT_EQ(page->rows().size(), 7u);
    std::vector<QString> codes;
    for (LanguageRow* row : page->rows()) codes.push_back(row->locale().code());
    EXPECT_EQ(codes, (std::vector<QString>{"system", "zh", "en", "ru", "fr", "it", "de"}));
    EXPECT_EQ(page->rows()[0]->text(), app::tr("settings.languageSystem"));
    EXPECT_TRUE(page->rows()[0]->isMarked());

    // The third row, in the order checked above.
    page->rows()[2]->click();  // English
    // The choice is applied asynchronously, so the provider's state is waited for before any text
    // is compared.
    ASSERT_TRUE(waitUntil([&] { return container().readState(localeProvider) == AppLocale::en; }));
    QCoreApplication::processEvents();
    // The same page object is still on top: it has neither been closed nor built again.
    EXPECT_EQ(topPage(), page);
    for (LanguageRow* row : page->rows())
        EXPECT_EQ(row->isMarked(), row->locale() == AppLocale::en);
    // Every text follows at once: the page, the sheet's rows and the language row's subtitle.
    EXPECT_EQ(page->frame()->title(), "Language");
    EXPECT_EQ(sheet()->menuRow(ProfileSheetContent::kLanguage)->item().subtitle, "English");
    EXPECT_EQ(sheet()->logoutButton()->text(), "Sign out");
    // The choice is also sent to the server, once and in its own time, hence the wait.
    EXPECT_TRUE(waitUntil([&] { return server_->requestCount("PUT", "/auth/language") == 1; }));
}

// The resolved code matters only for the system choice: Français is expected even though the
// resolved language is zh. Labels are in the language's own name and are never translated.
TEST(ProfileSheetRules, CurrentLanguageLabel) {
    struct Case {
        AppLocale chosen;
        const char* resolved;
        const char* label;
    };
    const Case cases[] = {
        {AppLocale::system, "en", "English"},  // the system choice names the language in use
        {AppLocale::system, "zh", "中文"},
        {AppLocale::fr, "zh", "Français"},  // a fixed choice names itself
        {AppLocale::de, "de", "Deutsch"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(profile_sheet::currentLanguageLabel(c.chosen, QString::fromUtf8(c.resolved)),
                  QString::fromUtf8(c.label))
            << c.chosen.code().toStdString();
}

TEST(ProfileSheetRules, TheUserCardLines) {
    // The three users are copies of one that differ in the missing parts. A department or role
    // with an empty name has to count like one that is absent, so that no separator is left
    // standing alone.
    UserModel both;
    both.username = "amy";
    both.department = DepartmentModel{1, "Sales"};
    both.role = RoleModel{2, "Lead"};
    UserModel roleOnly = both;
    // With a name set, it is shown instead of the username; the other two users have none and fall
    // back to "amy".
    roleOnly.name = "Amy Chen";
    roleOnly.department = DepartmentModel{1, ""};
    UserModel neither = both;
    neither.department.reset();
    neither.role = RoleModel{2, ""};

    struct Case {
        std::optional<UserModel> user;
        const char* avatarName;
        const char* name;
        const char* detail;
    };
    const Case cases[] = {
        {both, "amy", "amy", "Sales \u00B7 Lead"},
        {roleOnly, "Amy Chen", "Amy Chen", "Lead"},
        {neither, "amy", "amy", ""},
        {std::nullopt, "?", "-", ""},
    };
    for (const Case& c : cases) {
        // The fallback is the caller's choice: the same function gives "?" for the avatar and "-"
        // for the name line when there is no user.
        EXPECT_EQ(profile_sheet::displayName(c.user, "?"), QString::fromUtf8(c.avatarName));
        EXPECT_EQ(profile_sheet::displayName(c.user, "-"), QString::fromUtf8(c.name));
        EXPECT_EQ(profile_sheet::departmentAndRole(c.user), QString::fromUtf8(c.detail));
    }
}

// Follows one page through its whole life on the stack: pushed, sliding, at rest, popped and
// deleted.
TEST(SheetPageStack, APushedPageSlidesInFromTheRightAndPopsAtOnce) {
    // The test needs the slide, so the variable that switches animations off is removed for its
    // duration and put back at the end if it was set.
    const QByteArray noAnimations = qgetenv("QUENLO_NO_ANIMATIONS");
    qunsetenv("QUENLO_NO_ANIMATIONS");
    QWidget window;
    window.resize(600, 400);
    auto* root = new QWidget;
    auto* stack = new SheetPageStack(root, &window);
    stack->setGeometry(window.rect());
    window.show();

    auto* page = new QWidget;
    stack->push(page);
    // Checked before any events run: right after the push the page is still to the right of its
    // final place.
    EXPECT_TRUE(stack->isSliding());
    EXPECT_GT(page->x(), 0);
    EXPECT_TRUE(root->isVisible());  // shown under the page while it slides
    EXPECT_TRUE(waitUntil([&] { return !stack->isSliding(); }));
    EXPECT_EQ(page->geometry(), stack->rect());
    // Once the page covers the whole stack, the one below it is hidden.
    EXPECT_FALSE(root->isVisible());

    // Becomes null when the page is destroyed, so the test can watch for its deletion without
    // touching a dead object.
    QPointer<QWidget> popped(page);
    // Finds the stack from the page itself. No events run before the next checks, so the page
    // below must be back at once, without a slide.
    EXPECT_TRUE(SheetPageStack::popContaining(page));
    EXPECT_TRUE(root->isVisible());
    EXPECT_EQ(stack->depth(), 0);
    EXPECT_FALSE(stack->pop());  // the first page stays
    // The popped page belongs to the stack, which deletes it a little later, not inside the pop.
    EXPECT_TRUE(waitUntil([&] { return popped.isNull(); }));
    if (!noAnimations.isNull()) qputenv("QUENLO_NO_ANIMATIONS", noAnimations);
}

#ifdef QUENLO_SCREENS_DIR
// Saves a picture of the menu and of two pages, and checks at each stop that what the picture
// should show is really there.
TEST_F(ProfileSheetTest, RendersTheSheetAndItsPages) {
    const QString dir = testing_support::buildPath(QUENLO_SCREENS_DIR);
    QDir().mkpath(dir);
    // |widget| is drawn: shown, and wholly inside the window.
    const auto expectDrawn = [&](QWidget* widget) {
        ASSERT_NE(widget, nullptr);
        EXPECT_TRUE(widget->isVisible()) << widget->metaObject()->className();
        // Being visible is not enough in Qt, where a shown widget may lie outside the window. Its
        // rectangle is therefore moved to window coordinates and has to fit in whole.
        const QRect area(widget->mapTo(window_.get(), QPoint(0, 0)), widget->size());
        EXPECT_TRUE(window_->rect().contains(area)) << widget->metaObject()->className();
    };
    QCoreApplication::processEvents();
    ASSERT_TRUE(window_->grab().save(dir + "/profile_sheet_1280x800.png"));
    // The menu with every row titled and none marked, the user's card, the way out, and the
    // hint in the empty right panel.
    expectDrawn(sheet());
    expectDrawn(sheet()->userCard());
    expectDrawn(sheet()->logoutButton());
    expectDrawn(sheet()->closeButton());
    for (SheetItem* row : sheet()->menuRows()) {
        // Rows are checked for visibility alone and not for lying inside the window, as the user
        // card and the buttons are.
        SCOPED_TRACE(row->item().id);
        EXPECT_TRUE(row->isVisible());
        EXPECT_FALSE(row->item().title.isEmpty());
        EXPECT_FALSE(row->isSelected());
    }
    auto* placeholder = qobject_cast<ProfileRightPanel*>(stack()->top());
    ASSERT_NE(placeholder, nullptr);
    expectDrawn(placeholder->hint());
    EXPECT_EQ(placeholder->hint()->text(), app::tr("settings.selectHint"));

    // The General page now covers the placeholder, which has to be hidden and not merely lie
    // behind it.
    tapRow(ProfileSheetContent::kGeneral);
    ASSERT_TRUE(window_->grab().save(dir + "/profile_sheet_general_1280x800.png"));
    auto* general = qobject_cast<GeneralSettingsPage*>(topPage());
    ASSERT_NE(general, nullptr);
    expectDrawn(general);
    EXPECT_EQ(general->frame()->title(), app::tr("settings.general"));
    expectDrawn(general->soundSwitch());
    EXPECT_FALSE(general->soundSwitch()->isChecked());
    EXPECT_TRUE(sheet()->menuRow(ProfileSheetContent::kGeneral)->isSelected());
    EXPECT_FALSE(placeholder->isVisible());

    // This page goes on top of General without a back in between, so General stays on the stack
    // but is no longer visible.
    tapRow(ProfileSheetContent::kLanguage);
    ASSERT_TRUE(window_->grab().save(dir + "/profile_sheet_language_1280x800.png"));
    auto* language = qobject_cast<LanguageSettingsPage*>(topPage());
    ASSERT_NE(language, nullptr);
    expectDrawn(language);
    EXPECT_EQ(language->frame()->title(), app::tr("settings.language"));
    ASSERT_EQ(language->rows().size(), 7u);
    for (LanguageRow* row : language->rows()) {
        expectDrawn(row);
        // No language has been chosen in this test, so the first row alone carries the mark.
        EXPECT_EQ(row->isMarked(), row == language->rows().front());  // the system's language
    }
    EXPECT_FALSE(general->isVisible());
    EXPECT_TRUE(sheet()->menuRow(ProfileSheetContent::kLanguage)->isSelected());
}
#endif

}  // namespace
}  // namespace app::login_testing
