// The profile tab of a signed-in narrow shell against the in-memory server: the page and its
// entries, the edit page with saving and the avatar upload, clearing chat history with a failing
// conversation, and the language sheet.

#include "tests/integration/app_login/app_login_fixture.h"

#include <QApplication>
#include <QCheckBox>
#include <QCoroFuture>
#include <QDir>
#include <QFuture>
#include <QJsonArray>
#include <QLabel>
#include <QPainter>
#include <QPromise>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>

#include "core/i18n/i18n_revision_notifier.h"
#include "core/i18n/locale_notifier.h"
#include "core/update/app_build.h"
#include "features/im/pages/chat_snack_bar.h"
#include "features/im/providers/conversation_list_notifier.h"
#include "features/im/providers/im_environment.h"
#include "features/im/providers/im_remote.h"
#include "features/im/services/chat_cache.h"
#include "features/meeting/pages/recording_list_page.h"
#include "features/meeting/pages/recording_player_page.h"
#include "features/meeting/widgets/recordings/recording_card.h"
#include "features/profile/pages/clear_chat_history_dialog.h"
#include "features/profile/pages/language_sheet.h"
#include "features/profile/pages/profile_edit_page.h"
#include "features/profile/pages/profile_page.h"
#include "features/profile/pages/profile_page_rules.h"
#include "features/profile/pages/profile_sheet_rules.h"
#include "features/profile/widgets/language_row.h"
#include "features/profile/widgets/profile_avatar.h"
#include "features/profile/widgets/profile_setting_item.h"
#include "features/profile/widgets/profile_snack.h"
#include "features/profile/widgets/settings_page_frame.h"
#include "features/profile/widgets/sheet_icon_button.h"
#include "shared/widgets/avatar_widget.h"
#include "shared/widgets/modal_overlay.h"
#include "tests/server/recording_api.h"
#include "tests/support/test_paths.h"

namespace app::login_testing {
namespace {

using testing_support::await;
using testing_support::waitUntil;

// Starts below the 720 px at which the rail appears. resize() keeps this height and changes the
// width alone.
constexpr QSize kNarrow{700, 800};
// Where shot() writes its pictures; SetUp() creates the directory, because saving an image does
// not create missing ones.
const QString kScreens = testing_support::buildPath(QUENLO_SCREENS_DIR);

// Brings a signed-in shell to the profile tab before each test. The accessors look their object up
// at every call, so they follow navigation, while a pointer kept in a test may outlive the page it
// names.
class ProfileScreensTest : public AppLoginTest {
protected:
    // The order matters: the router gets its narrow size first, then beforeSignIn() can script the
    // server, and only then does signing in start the requests those scripts answer.
    void SetUp() override {
        AppLoginTest::SetUp();
        // A fatal assertion in the base SetUp() returns from that function alone, so the failure
        // has to be checked here before going on.
        if (HasFatalFailure()) return;
        router(kNarrow);
        beforeSignIn();
        signInByClicks();
        ASSERT_TRUE(reaches("/im"));
        router().go(QStringLiteral("/profile"));
        ASSERT_TRUE(waitUntil([&] { return page() != nullptr && page()->isVisible(); }));
        // Tests and userPath() dereference user() without a check, so the user must be known
        // before a test body runs.
        ASSERT_TRUE(waitUntil([&] { return user().has_value(); }));
        QDir().mkpath(kScreens);
    }

    // Hook for derived fixtures that need server scripts in place before the first signed-in
    // request.
    virtual void beforeSignIn() {}

    ProfilePage* page() { return window_->findChild<ProfilePage*>(); }
    std::optional<UserModel> user() { return container().readState(authProvider).user; }
    QWidget* top() { return router().currentPage(); }
    ModalOverlay* dialog() { return ModalOverlay::topmostOn(window_.get()); }
    // An absent bar and a hidden one both read as an empty string, so a test can wait for a
    // message with !snack().isEmpty().
    QString snack() {
        ChatSnackBar* bar = windowSnackOf(window_.get());
        return bar && bar->isVisible() ? bar->text() : QString();
    }
    // Pending events run first so that the picture shows the finished layout. A failed assertion
    // here ends this helper but not the calling test.
    void shot(const char* name) {
        QCoreApplication::processEvents();
        ASSERT_TRUE(window_->grab().save(kScreens + QStringLiteral("/%1.png").arg(name)));
    }
    // Events are processed before returning, so callers can check the new layout at once.
    void resize(int width) {
        window_->resize(width, kNarrow.height());
        QCoreApplication::processEvents();
    }
    // Needs a signed-in user; the id is read at each call, so it cannot be used after signing out.
    QString userPath() { return QStringLiteral("/users/%1").arg(user()->id); }

    // Pushes an edit page whose file dialog answers |picker|.
    ProfileEditPage* pushEditPage(ProfileEditPage::FilePicker picker = {}) {
        // Without a picker of its own, a test gets one that answers nullopt, the same as a
        // cancelled file dialog, so no real dialog can block the run.
        if (!picker)
            picker = [](QWidget*) -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; };
        auto* edit = new ProfileEditPage(container(), std::move(picker));
        router().pushPage(edit);
        QCoreApplication::processEvents();
        return edit;
    }
    // Writes a small one-colour PNG into the test's own directory. The check is EXPECT because
    // ASSERT cannot be used in a function that returns a value.
    QString writeImage() {
        const QString path = QDir(support_.path()).filePath(QStringLiteral("me.png"));
        QImage image(64, 64, QImage::Format_RGB32);
        image.fill(QColor(0x2F6BFF));
        EXPECT_TRUE(image.save(path));
        return path;
    }
};

TEST_F(ProfileScreensTest, TheRailShowsFrom720PixelsOfWindowWidth) {
    // The two widths lie on either side of the switch: at 720 the rail takes the place of the
    // title bar, and at 719 the title bar is back.
    resize(720);
    EXPECT_TRUE(page()->showsRail());
    EXPECT_FALSE(page()->titleBar()->isVisible());
    shot("profile_page_720x800");
    resize(719);
    EXPECT_FALSE(page()->showsRail());
    EXPECT_TRUE(page()->titleBar()->isVisible());
    shot("profile_page_719x800");
}

TEST_F(ProfileScreensTest, TheCardFollowsTheUserAndTheEntriesSayWhatTheyOpen) {
    EXPECT_EQ(page()->nameLabel()->text(), user()->name);
    EXPECT_EQ(page()->avatar()->initial(), profile_page::avatarInitial(user()->name));
    // Following the system, the entry names the language actually in use; otherwise it names the
    // chosen locale. Both branches are wrapped in optional to match the subtitle's type.
    EXPECT_EQ(page()->entry(ProfilePage::kLanguage)->subtitle(),
              container().readState(localeProvider).isSystem()
                  ? std::optional(AppLocale::fromCode(I18n::instance().lang()).label())
                  : std::optional(container().readState(localeProvider).label()));
    // The version text may be filled in after the page is shown, so it is waited for before its
    // first character is checked.
    EXPECT_TRUE(waitUntil([&] { return !page()->entry(ProfilePage::kVersion)->trailing().isEmpty(); }));
    EXPECT_TRUE(page()->entry(ProfilePage::kVersion)->trailing().startsWith(u'v'));

    // The avatar follows the display name: without a picture its initial on the name's colour.
    ProfileAvatar avatar;
    avatar.set(QString(), std::nullopt);
    EXPECT_EQ(avatar.initial(), "?");
    // An empty address counts as no picture, just like the nullopt above.
    avatar.set(QStringLiteral("bob"), QString());
    EXPECT_FALSE(avatar.showsPicture());
    EXPECT_EQ(avatar.color(), profile_page::avatarColor(QStringLiteral("bob")));
    // The address alone switches the avatar to picture mode: the check follows at once, without
    // waiting for anything to load.
    avatar.set(QStringLiteral("bob"), QStringLiteral("http://127.0.0.1:1/a.png"));
    EXPECT_TRUE(avatar.showsPicture());

    struct Push {
        ProfilePage::Entry entry;
        const char* page;
    };
    // Pages are recognised by objectName, so these strings must match the names the pages give
    // themselves.
    const Push pushes[] = {
        {ProfilePage::kRecordings, "RecordingListPage"},
        {ProfilePage::kDeviceTest, "DeviceTestPage"},
        {ProfilePage::kNotifications, "NotificationSettingsPage"},
        {ProfilePage::kPrivacy, "ChangePasswordPage"},
    };
    for (const Push& p : pushes) {
        SCOPED_TRACE(p.page);
        page()->entry(p.entry)->click();
        ASSERT_TRUE(waitUntil([&] { return top() && top()->objectName() == p.page; }));
        router().pop();
        // The profile may be the router's current page itself or sit inside it, so either form
        // counts as being back.
        ASSERT_TRUE(waitUntil([&] { return top() && top()->findChild<ProfilePage*>() || top() == page(); }));
    }
    // The rail's "privacy" is the PIN dialog, not the password page.
    resize(720);
    page()->railButton(3)->click();
    QCoreApplication::processEvents();
    ASSERT_NE(dialog(), nullptr);
    EXPECT_EQ(page()->railButton(0)->text(), app::tr("profile.title"));
    // The dialog has to go before the next rail click, or it would still lie over the page.
    dialog()->finish(ModalOverlay::kDismissed);
    QCoreApplication::processEvents();
    page()->railButton(1)->click();
    ASSERT_TRUE(waitUntil([&] { return qobject_cast<RecordingListPage*>(top()) != nullptr; }));
    // Opened from the profile, the list is limited to the user's own recordings.
    EXPECT_TRUE(qobject_cast<RecordingListPage*>(top())->mine());
}

// In a narrow window from 760 px on (the rail shows, the shell has no side bar), every page the
// profile tab pushes leaves by its own back arrow and by Escape, back to the profile; a recording's
// player leaves back to the list.
TEST_F(ProfileScreensTest, EveryPushedPageLeavesByItsOwnBackArrowAndByEscape) {
    resize(800);
    // Two of the ways in below use rail buttons, so the rail must be there before the loop starts.
    ASSERT_TRUE(page()->showsRail());
    struct Open {
        const char* page;
        std::function<void()> open;
    };
    // The lambdas call page() when they run, not when the table is built, so each opening works on
    // the profile page of that moment. Recordings and notifications appear twice because the rail
    // leads there as well as the entries.
    const Open opens[] = {
        {"ProfileEditPage", [&] { QTest::mouseClick(page()->card(), Qt::LeftButton); }},
        {"RecordingListPage", [&] { page()->entry(ProfilePage::kRecordings)->click(); }},
        {"DeviceTestPage", [&] { page()->entry(ProfilePage::kDeviceTest)->click(); }},
        {"NotificationSettingsPage", [&] { page()->entry(ProfilePage::kNotifications)->click(); }},
        {"ChangePasswordPage", [&] { page()->entry(ProfilePage::kPrivacy)->click(); }},
        {"RecordingListPage", [&] { page()->railButton(1)->click(); }},
        {"NotificationSettingsPage", [&] { page()->railButton(2)->click(); }},
    };
    const auto backAtTheProfile = [&] {
        return waitUntil([&] { return top() && (top() == page() || top()->isAncestorOf(page())); });
    };
    // The recording list has its own back button, while the other pages get theirs from the
    // SettingsPageFrame around their content. Null means neither was found, which the caller
    // asserts against.
    const auto backArrow = [](QWidget* pushed) -> QAbstractButton* {
        if (auto* list = qobject_cast<RecordingListPage*>(pushed)) return list->backButton();
        auto* frame = pushed->findChild<SettingsPageFrame*>();
        return frame ? frame->backButton() : nullptr;
    };
    for (const Open& o : opens) {
        // Each way in is opened afresh for each way out, so the seven rows make fourteen rounds.
        for (const bool escape : {false, true}) {
            SCOPED_TRACE(std::string(o.page) + (escape ? " by Escape" : " by its back arrow"));
            o.open();
            ASSERT_TRUE(waitUntil([&] { return top() && top()->objectName() == o.page; }));
            QWidget* pushed = top();
            if (escape) {
                // A key goes to the focused widget and travels up through its parents. Unless the
                // focus is on the pushed page or inside it, Escape would reach some other widget
                // and the round would test nothing.
                ASSERT_TRUE(waitUntil([&] {
                    QWidget* focus = QApplication::focusWidget();
                    return focus && (focus == pushed || pushed->isAncestorOf(focus));
                })) << "the page has no keyboard focus";
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
            } else {
                QAbstractButton* back = backArrow(pushed);
                ASSERT_NE(back, nullptr);
                QTest::mouseClick(back, Qt::LeftButton);
            }
            // Also the starting condition of the next round, whose opening lambda clicks something
            // on the profile.
            ASSERT_TRUE(backAtTheProfile());
        }
    }

    // A recording's player, opened from the list, leaves back to the list the same two ways.
    const QList<const testserver::Meeting*> meetings = server_->meetings().meetings();
    ASSERT_FALSE(meetings.isEmpty());
    // The recording is added before the list is opened, so that its first load already has a card
    // to show.
    testserver::RecordingApi::addPlayable(server_->meetings(), meetings.first()->id, user()->id, 1);
    page()->entry(ProfilePage::kRecordings)->click();
    RecordingListPage* list = nullptr;
    // The assignment inside the condition keeps the list for later. Waiting for a card as well
    // matters, because the loop below takes the first one.
    ASSERT_TRUE(waitUntil([&] {
        return (list = qobject_cast<RecordingListPage*>(top())) && !list->cards().isEmpty();
    }));
    for (const bool escape : {false, true}) {
        SCOPED_TRACE(escape ? "player by Escape" : "player by its back arrow");
        // Calls the list's own navigation directly instead of clicking the card.
        list->gotoPlayer(list->cards().first()->recording());
        RecordingPlayerPage* player = nullptr;
        ASSERT_TRUE(
            waitUntil([&] { return (player = qobject_cast<RecordingPlayerPage*>(top())); }));
        if (escape) {
            ASSERT_TRUE(waitUntil([&] {
                QWidget* focus = QApplication::focusWidget();
                return focus && (focus == player || player->isAncestorOf(focus));
            }));
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        } else {
            QTest::mouseClick(player->backButton(), Qt::LeftButton);
        }
        // Compares with the pointer kept above: leaving the player must uncover the same list, not
        // build a new one.
        ASSERT_TRUE(waitUntil([&] { return top() == list; }));
    }
}

// In the smallest main window (520 px high) the taller pages scroll instead of laying their rows
// over one another.
TEST_F(ProfileScreensTest, TallPagesScrollInTheSmallestWindow) {
    // 800 px keeps the width of the test above, so the reduced height is what puts the pages under
    // pressure.
    window_->resize(800, 520);
    QCoreApplication::processEvents();
    struct Open {
        const char* page;
        std::function<void()> open;
    };
    const Open opens[] = {
        {"ProfileEditPage", [&] { QTest::mouseClick(page()->card(), Qt::LeftButton); }},
        {"NotificationSettingsPage", [&] { page()->entry(ProfilePage::kNotifications)->click(); }},
    };
    for (const Open& o : opens) {
        SCOPED_TRACE(o.page);
        o.open();
        ASSERT_TRUE(waitUntil([&] { return top() && top()->objectName() == o.page; }));
        QWidget* pushed = top();
        QCoreApplication::processEvents();
        // Collects the rectangles of non-empty labels and of the edit avatar, all mapped to the
        // pushed page's coordinates so that widgets with different parents can be compared.
        QList<QRect> shown;
        for (QWidget* w : pushed->findChildren<QWidget*>()) {
            // isVisibleTo() asks about visibility within the pushed page. Widgets without an area
            // are left out, as they cannot cover anything.
            if (!w->isVisibleTo(pushed) || w->size().isEmpty()) continue;
            if (!qobject_cast<QLabel*>(w) && w->objectName() != "profileEditAvatar") continue;
            // A label without text draws no row, so its rectangle may lie anywhere without harm.
            if (qobject_cast<QLabel*>(w) && qobject_cast<QLabel*>(w)->text().isEmpty()) continue;
            shown.append(QRect(w->mapTo(pushed, QPoint(0, 0)), w->size()));
        }
        // With too few rectangles the pair check below would pass without comparing anything worth
        // comparing.
        ASSERT_GT(shown.size(), 3);
        // Takes each pair once. Rows that merely touch do not intersect: one at y 0 with height 20
        // ends at 19, and the next may start at 20.
        for (qsizetype i = 0; i < shown.size(); ++i)
            for (qsizetype j = i + 1; j < shown.size(); ++j)
                EXPECT_FALSE(shown[i].intersects(shown[j]))
                    << "rows laid over one another at " << shown[i].y() << " and " << shown[j].y();
        auto* scroll = pushed->findChild<QScrollArea*>();
        ASSERT_NE(scroll, nullptr);
        // A maximum above zero means the content is taller than the viewport, so the page really
        // scrolls rather than squeezing its rows.
        EXPECT_GT(scroll->verticalScrollBar()->maximum(), 0);
        router().pop();
        ASSERT_TRUE(
            waitUntil([&] { return top() && (top() == page() || top()->isAncestorOf(page())); }));
    }
}

// A save that answers after another page (an incoming call) was pushed over the edit page leaves
// that page alone: only the edit page itself would be popped.
TEST_F(ProfileScreensTest, ASaveLeavesAPagePushedOverTheEditPage) {
    ProfileEditPage* edit = pushEditPage();
    // The delay holds the answer back long enough to push another page over the edit page while
    // the save is still open.
    server_->script("PUT", userPath(), testserver::Script::delay(400).withTimes(1));
    edit->nameField()->setText("Alice W.");
    edit->phoneField()->setText("13911112222");
    edit->saveButton()->click();
    // Checked straight after the click: the save has to be under way before the other page goes on
    // top, or the test would miss its case.
    ASSERT_TRUE(edit->isSaving());
    auto* call = new QWidget;
    call->setObjectName("incomingCall");
    router().pushPage(call);
    ASSERT_TRUE(waitUntil([&] { return top() == call; }));
    ASSERT_TRUE(waitUntil([&] { return !edit->isSaving(); }));
    // A wrong pop could come a moment after isSaving() turns false, so the check gives it time to
    // happen.
    QTest::qWait(100);
    EXPECT_EQ(top(), call) << "the save closed the page on top";
    // The save itself still counts: the user record changes although the edit page stays where it
    // is.
    EXPECT_EQ(user()->name, "Alice W.");
}

TEST_F(ProfileScreensTest, AboutShowsTheVersionAndSignOutAsksFirst) {
    page()->entry(ProfilePage::kVersion)->click();
    ASSERT_TRUE(waitUntil([&] { return dialog() != nullptr; }));
    auto* content = dialog()->card()->findChild<QLabel*>(QStringLiteral("dialogContent"));
    ASSERT_NE(content, nullptr);
    const QString text = appVersionText();
    // The version is the part before the plus sign: a text such as "1.2.3+45" would give "1.2.3".
    // The build number is taken from the whole text.
    EXPECT_TRUE(content->text().contains(
        profile_sheet::aboutVersionLine(text.section(u'+', 0, 0),
                                        QString::number(buildNumberOf(text)))));
    EXPECT_TRUE(content->text().contains(app::tr("profile.aboutDesc")));
    dialog()->finish(ModalOverlay::kDismissed);
    QCoreApplication::processEvents();

    // Cancelled: still signed in.
    page()->logoutButton()->click();
    ASSERT_TRUE(waitUntil([&] { return dialog() != nullptr; }));
    // Refusing the question must leave the session alone on both sides: the user stays, and no
    // logout request reaches the server.
    dialog()->card()->findChild<QAbstractButton*>(QStringLiteral("cancelButton"))->click();
    QCoreApplication::processEvents();
    EXPECT_TRUE(user().has_value());
    EXPECT_EQ(server_->requestCount("POST", "/auth/logout"), 0);

    page()->logoutButton()->click();
    ASSERT_TRUE(waitUntil([&] { return dialog() != nullptr; }));
    dialog()->card()->findChild<QAbstractButton*>(QStringLiteral("confirmButton"))->click();
    EXPECT_TRUE(reaches("/login"));
    EXPECT_FALSE(user().has_value());
    // Counts over the whole test, so the single request belongs to the confirmed round.
    EXPECT_EQ(server_->requestCount("POST", "/auth/logout"), 1);
}

TEST_F(ProfileScreensTest, TheEditPageChecksOnSaveAndSavesTrimmedValues) {
    ProfileEditPage* edit = pushEditPage();
    EXPECT_EQ(edit->nameField()->text(), user()->name);
    EXPECT_EQ(edit->phoneField()->text(), user()->phone);
    // The name field takes the focus by itself, and Tab then goes on to the phone field and the
    // save button.
    EXPECT_TRUE(waitUntil([&] { return edit->nameField()->hasFocus(); }));
    QTest::keyClick(edit->nameField(), Qt::Key_Tab);
    EXPECT_TRUE(edit->phoneField()->hasFocus());
    QTest::keyClick(edit->phoneField(), Qt::Key_Tab);
    EXPECT_TRUE(edit->saveButton()->hasFocus());
    shot("profile_edit_filled");

    // The count before the refused saves; comparing with it later shows that none of them reached
    // the server.
    const int puts = server_->requestCount("PUT", userPath());
    struct Case {
        const char* name;
        const char* phone;
        const char* nameError;
        const char* phoneError;
    };
    const Case refused[] = {
        {"", "", "profile.nameEmpty", "profile.phoneEmpty"},
        {"   ", "13900000000", "profile.nameEmpty", nullptr},
        {"Alice", "1390000000", nullptr, "profile.phoneInvalid"},
        {"Alice", "+8613900000000", nullptr, "profile.phoneInvalid"},
    };
    // The loop takes a reference on purpose: the address comparison with refused[0] below picks
    // the first round for the pictures, and a copy would never match it.
    for (const Case& c : refused) {
        SCOPED_TRACE(c.phone);
        edit->nameField()->setText(c.name);
        edit->phoneField()->setText(c.phone);
        // Nothing is checked while typing.
        EXPECT_FALSE(edit->nameError()->isVisible());
        if (&c == &refused[0]) shot("profile_edit_empty");
        edit->saveButton()->click();
        QCoreApplication::processEvents();
        EXPECT_EQ(edit->nameError()->isVisible(), c.nameError != nullptr);
        EXPECT_EQ(edit->phoneError()->isVisible(), c.phoneError != nullptr);
        if (c.nameError) EXPECT_EQ(edit->nameError()->text(), app::tr(c.nameError));
        if (c.phoneError) EXPECT_EQ(edit->phoneError()->text(), app::tr(c.phoneError));
        if (&c == &refused[0]) shot("profile_edit_errors");
        // Hidden by hand so that the next round starts clean. Otherwise the check for no error
        // while typing would see the error left over from this round.
        edit->nameError()->hide();
        edit->phoneError()->hide();
    }
    EXPECT_EQ(server_->requestCount("PUT", userPath()), puts);

    // The server refuses: its message, and the page keeps what was typed.
    server_->script("PUT", userPath(), testserver::Script::reply(40001).withTimes(1).withDelay(300));
    edit->nameField()->setText(" Alice W. ");
    edit->phoneField()->setText(" 13911112222 ");
    // The scripted answer comes after 300 ms, which leaves time to see the page in its saving
    // state.
    edit->saveButton()->click();
    QCoreApplication::processEvents();
    EXPECT_TRUE(edit->isSaving());
    // A disabled button keeps a second click from sending the same save again.
    EXPECT_FALSE(edit->saveButton()->isEnabled());
    shot("profile_edit_saving");
    ASSERT_TRUE(waitUntil([&] { return !edit->isSaving(); }));
    EXPECT_EQ(snack(), app::tr("err.40001"));
    // The blanks are still there: trimming applies to the values that are saved and does not
    // rewrite the fields.
    EXPECT_EQ(edit->nameField()->text(), " Alice W. ");
    EXPECT_EQ(top(), edit);

    // Saved: trimmed, the page closes and the profile card follows.
    QPointer<ProfileEditPage> guard(edit);
    // Nothing is typed again. The refusal was scripted for one request, so the same input now gets
    // the server's ordinary answer.
    edit->saveButton()->click();
    // After closing, the page may already be deleted or merely hidden; the QPointer turns null in
    // the first case, and both are accepted.
    ASSERT_TRUE(waitUntil([&] { return guard.isNull() || !guard->isVisible(); }));
    EXPECT_EQ(snack(), app::tr("profile.profileSaved"));
    EXPECT_EQ(user()->name, "Alice W.");
    EXPECT_EQ(user()->phone, "13911112222");
    ASSERT_TRUE(waitUntil([&] { return page() && page()->nameLabel()->text() == "Alice W."; }));
}

TEST_F(ProfileScreensTest, TheAvatarIsUploadedFromTheChosenFile) {
    const QString image = writeImage();
    const QString posts = userPath() + QStringLiteral("/avatar");
    // The picker captures this by reference and reads it at each call, so assigning here changes
    // the next choice. It starts empty, which stands for a cancelled dialog.
    std::optional<QString> answer;
    // A copy: returning the captured variable itself would move it away.
    ProfileEditPage* edit = pushEditPage([&](QWidget*) -> QCoro::Task<std::optional<QString>> {
        std::optional<QString> chosen = answer;
        co_return chosen;
    });

    // Cancelled: nothing is sent, nothing changes.
    edit->showAvatarPicker();
    QCoreApplication::processEvents();
    EXPECT_FALSE(edit->isUploading());
    EXPECT_EQ(server_->requestCount("POST", posts), 0);

    // A file that cannot be read.
    answer = QDir(support_.path()).filePath("gone.png");
    // Awaiting the upload directly returns once it has finished, so the message can be checked
    // without polling.
    await(edit->pickAndUpload());
    // The full message carries a reason the test does not know, so only its first four characters
    // are compared with the translated text.
    EXPECT_TRUE(snack().startsWith(app::tr("profile.pickImageFailed", {QString()}).left(4)));
    EXPECT_EQ(server_->requestCount("POST", posts), 0);
    EXPECT_FALSE(edit->isUploading());

    // Uploaded: the user record carries the new address and the avatar shows it; the page stays.
    server_->script("POST", posts, testserver::Script::delay(300).withTimes(1));
    answer = image;
    edit->showAvatarPicker();
    // The delayed answer keeps the upload open for the checks that follow.
    ASSERT_TRUE(waitUntil([&] { return edit->isUploading(); }));
    edit->showAvatarPicker();  // ignored while uploading
    EXPECT_TRUE(edit->saveButton()->isEnabled());  // saving is still possible
    shot("profile_edit_uploading");
    ASSERT_TRUE(waitUntil([&] { return !edit->isUploading(); }));
    // One request, although the picker was asked for twice.
    EXPECT_EQ(server_->requestCount("POST", posts), 1);
    EXPECT_EQ(snack(), app::tr("profile.avatarUpdated"));
    EXPECT_FALSE(user()->avatarUrl.isEmpty());
    // The open page's avatar must take the same address as the user record, not just the profile
    // card.
    EXPECT_EQ(edit->avatar()->url(), std::optional(user()->avatarUrl));

    // Refused by the server: its message.
    EXPECT_EQ(top(), edit);
    // Clears what was scripted for the delayed upload before the refusal is set up.
    server_->clearScripts();
    server_->script("POST", posts, testserver::Script::reply(40001).withTimes(1));
    // The answer still holds the image from above, so a file is really sent and the count rises
    // from 1 to 2.
    await(edit->pickAndUpload());
    EXPECT_EQ(server_->requestCount("POST", posts), 2);
    EXPECT_EQ(snack(), app::tr("err.40001"));
}

// Three conversations with the ids 100, 101 and 102; the middle one has no name.
QList<ConversationModel> sampleConversations() {
    QList<ConversationModel> list;
    const char* names[] = {"Design", "", "Ops"};
    for (int i = 0; i < 3; ++i) {
        ConversationModel c;
        c.id = 100 + i;
        c.name = QString::fromUtf8(names[i]);
        list << c;
    }
    return list;
}

TEST_F(ProfileScreensTest, TheClearDialogTicksInTheOrderChosen) {
    // The dialog stands alone here, without overlay or server, as only its ticking rules are of
    // interest.
    ClearChatHistoryDialog dialog(sampleConversations());
    EXPECT_FALSE(dialog.clearButton()->isEnabled());
    dialog.box(2)->click();
    dialog.box(0)->click();
    // The ids come in the order of the clicks, box 2 before box 0, and not in the order of the
    // list.
    EXPECT_EQ(dialog.chosen(), (QList<qint64>{102, 100}));
    EXPECT_TRUE(dialog.clearButton()->isEnabled());
    dialog.box(1)->click();
    EXPECT_TRUE(dialog.allChosen());
    // Everything ticked by hand: "all" unticks all and the clear button goes inert.
    dialog.allButton()->click();
    EXPECT_TRUE(dialog.chosen().isEmpty());
    EXPECT_FALSE(dialog.clearButton()->isEnabled());
    dialog.allButton()->click();
    // Ticking through "all" gives the order of the list; the earlier order of clicks is forgotten.
    EXPECT_EQ(dialog.chosen(), (QList<qint64>{100, 101, 102}));
    bool accepted = false;
    QObject::connect(&dialog, &ClearChatHistoryDialog::accepted, [&] { accepted = true; });
    dialog.clearButton()->click();
    EXPECT_TRUE(accepted);
}

TEST_F(ProfileScreensTest, ClearingReportsTheConversationThatCouldNotBeCleared) {
    // Three conversations are needed: one that fails, with one before and one after it.
    ASSERT_TRUE(waitUntil(
        [&] { return container().readState(conversationListProvider).list.size() >= 3; }));
    const QList<ConversationModel> list = container().readState(conversationListProvider).list;
    ImRemote& remote = container().read(imRemoteProvider);
    ChatCache* cache = container().read(imEnvironmentProvider).cache;
    ASSERT_NE(cache, nullptr);
    QList<qint64> newest;
    for (int i = 0; i < 3; ++i) {
        // The newest message of the whole history, not of some page of it.
        const ImMessageHistory page = await(remote.listMessages(list[i].id, 500, {}));
        ASSERT_FALSE(page.messages.isEmpty());
        // The total equals the number received, so the limit of 500 cut nothing off and the
        // highest id below is the newest of the whole history.
        ASSERT_EQ(page.total, page.messages.size());
        // Inside this loop top and page are local variables that hide the fixture's methods of the
        // same names.
        qint64 top = 0;
        for (const MessageModel& m : page.messages) top = std::max(top, m.id);
        newest << top;
    }
    // The middle one fails, so the test can see whether the third is still handled. Its script
    // must come after the loop above, which reads the same path, and it stays in force until
    // clearScripts().
    const qint64 failing = list[1].id;
    server_->script("GET", QStringLiteral("/conversations/%1/messages").arg(failing),
                    testserver::Script::status(500));

    page()->entry(ProfilePage::kClearChatHistory)->click();
    ASSERT_TRUE(waitUntil([&] { return dialog() != nullptr; }));
    auto* card = qobject_cast<ClearChatHistoryDialog*>(dialog()->card());
    ASSERT_NE(card, nullptr);
    for (int i = 0; i < 3; ++i) card->box(i)->click();
    shot("clear_history_dialog");
    card->clearButton()->click();

    // A conversation without a name is reported under the general group chat text.
    const QString name = list[1].name.isEmpty() ? app::tr("im.groupChat") : list[1].name;
    ASSERT_TRUE(waitUntil([&] { return !snack().isEmpty(); }));
    EXPECT_EQ(snack(), app::tr("profile.clearChatHistoryPartial", {name}));
    shot("clear_history_report");
    // A cleared conversation is marked with its newest message id. The failing one keeps 0, and
    // the one after it is marked all the same, so a failure does not stop the run.
    EXPECT_EQ(await(cache->getClearMark(list[0].id)), newest[0]);
    EXPECT_EQ(await(cache->getClearMark(failing)), 0);
    EXPECT_EQ(await(cache->getClearMark(list[2].id)), newest[2]);

    // All succeed: done.
    server_->clearScripts();
    page()->entry(ProfilePage::kClearChatHistory)->click();
    ASSERT_TRUE(waitUntil([&] { return dialog() != nullptr; }));
    card = qobject_cast<ClearChatHistoryDialog*>(dialog()->card());
    // Ticks only the conversation that failed before, so the mark checked at the end must come
    // from this second run.
    card->box(1)->click();
    card->clearButton()->click();
    // Waits for this exact text, because the partial report from the first run may still be
    // showing.
    ASSERT_TRUE(waitUntil([&] { return snack() == app::tr("profile.clearChatHistoryDone"); }));
    EXPECT_EQ(await(cache->getClearMark(failing)), newest[1]);
}

TEST_F(ProfileScreensTest, ClearingStopsWhereTheSessionEnds) {
    ASSERT_TRUE(waitUntil(
        [&] { return container().readState(conversationListProvider).list.size() >= 3; }));
    const QList<ConversationModel> list = container().readState(conversationListProvider).list;
    const auto messagesOf = [](qint64 id) {
        return QStringLiteral("/conversations/%1/messages").arg(id);
    };
    // Long enough to end the session while the first conversation's answer is still outstanding.
    constexpr int kAnswerDelayMs = 1000;
    server_->script("GET", messagesOf(list[0].id), testserver::Script::delay(kAnswerDelayMs));
    // Forgets requests made before the clearing, so that the counts below belong to it alone.
    server_->clearRequests();

    page()->entry(ProfilePage::kClearChatHistory)->click();
    ASSERT_TRUE(waitUntil([&] { return dialog() != nullptr; }));
    auto* card = qobject_cast<ClearChatHistoryDialog*>(dialog()->card());
    ASSERT_NE(card, nullptr);
    for (int i = 0; i < 3; ++i) card->box(i)->click();
    card->clearButton()->click();
    // The session may end only after the first request has arrived; earlier, the clearing might
    // not have started and the zero counts would prove nothing.
    ASSERT_TRUE(
        waitUntil([&] { return server_->requestCount("GET", messagesOf(list[0].id)) == 1; }));

    // The server ends the session while the first conversation's answer is on its way.
    server_->script("GET", "/auth/profile", testserver::Script::reply(20001, "signed in elsewhere"));
    // This request meets the scripted refusal, which makes the client give up the session and go
    // to the login page.
    container().read(authProvider).refreshProfile();
    ASSERT_TRUE(reaches("/login"));
    // Twice the delay, 2000 ms, outlasts the first answer, so a clearing that wrongly went on
    // would have had time to ask for the second conversation.
    QTest::qWait(kAnswerDelayMs * 2);

    EXPECT_EQ(server_->requestCount("GET", messagesOf(list[1].id)), 0);
    EXPECT_EQ(server_->requestCount("GET", messagesOf(list[2].id)), 0);
    // A clearing cut off by the end of the session reports neither success nor failure on the
    // login screen.
    EXPECT_TRUE(snack().isEmpty());
}

// A user without conversations.
class ProfileWithoutConversationsTest : public ProfileScreensTest {
protected:
    // A successful reply with an empty array, in place before the first request for the list.
    void beforeSignIn() override {
        server_->script("GET", "/conversations", testserver::Script::reply(0).withData(QJsonArray()));
    }
};

TEST_F(ProfileWithoutConversationsTest, ClearingWithoutConversationsOnlySaysSo) {
    // An empty list could also mean that it has not been loaded yet, so the request is waited for
    // first.
    ASSERT_TRUE(waitUntil([&] { return server_->requestCount("GET", "/conversations") > 0; }));
    QCoreApplication::processEvents();
    ASSERT_TRUE(container().readState(conversationListProvider).list.isEmpty());
    page()->entry(ProfilePage::kClearChatHistory)->click();
    ASSERT_TRUE(waitUntil([&] { return !snack().isEmpty(); }));
    EXPECT_EQ(snack(), app::tr("profile.clearChatHistoryEmpty"));
    // With nothing to choose from, the message takes the place of the dialog.
    EXPECT_EQ(dialog(), nullptr);
}

TEST_F(ProfileScreensTest, TheLanguageSheetAppliesAtOnceAndClosesAfterThePackCheck) {
    // Stands in for the check of the language packs: the sheet's coroutine waits on its future
    // until the test finishes the promise. It is shared with the lambda, so both hold it for as
    // long as they need it.
    auto promise = std::make_shared<QPromise<bool>>();
    promise->start();
    // The QPointer turns null when the sheet is deleted, which is how the test notices that it has
    // closed.
    QPointer<LanguageSheet> sheet = LanguageSheet::open(
        page(), container(), [promise]() -> QCoro::Task<bool> {
            co_return co_await promise->future();
        });
    QCoreApplication::processEvents();
    // An ASSERT, because the next check reads the first row. That row is the system language.
    ASSERT_EQ(sheet->rows().size(), 7u);
    EXPECT_EQ(sheet->rows()[0]->text(), app::tr("settings.languageSystem"));
    shot("language_sheet");

    // Taken before the choice, so that the later comparison shows the texts were refreshed.
    const int revision = container().readState(i18nRevisionProvider);
    const AppLocale chosen = AppLocale::fromCode(u"en");
    LanguageRow* english = nullptr;
    // Finds the row by its locale, so the order of the rows does not matter.
    for (LanguageRow* row : sheet->rows())
        if (row->locale() == chosen) english = row;
    ASSERT_NE(english, nullptr);
    english->click();
    ASSERT_TRUE(waitUntil([&] { return container().readState(localeProvider) == chosen; }));
    // Applied and marked while the packs are still being checked.
    EXPECT_TRUE(english->isMarked());
    EXPECT_FALSE(sheet.isNull());
    // Both steps are needed: the result says how the check went, and finishing the promise
    // completes the future the sheet is waiting on.
    promise->addResult(true);
    promise->finish();
    ASSERT_TRUE(waitUntil([&] { return sheet.isNull(); }));
    // Asks for an increase and no exact step, since one change of language may raise the revision
    // more than once.
    EXPECT_GT(container().readState(i18nRevisionProvider), revision);
    EXPECT_EQ(page()->entry(ProfilePage::kLanguage)->subtitle(), chosen.label());

    // A tap above the sheet closes it, as one on the barrier does.
    page()->entry(ProfilePage::kLanguage)->click();
    ASSERT_TRUE(waitUntil([&] { return window_->findChild<LanguageSheet*>() != nullptr; }));
    sheet = window_->findChild<LanguageSheet*>();
    EXPECT_GT(sheet->y(), 0);  // held at the bottom
    // Clicks the sheet's parent near its top left corner, away from the sheet at the bottom.
    QTest::mouseClick(sheet->parentWidget(), Qt::LeftButton, {}, QPoint(10, 10));
    ASSERT_TRUE(waitUntil([&] { return sheet.isNull(); }));
}

}  // namespace
}  // namespace app::login_testing
