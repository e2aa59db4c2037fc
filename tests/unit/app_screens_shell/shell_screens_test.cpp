/*
 * Draws the main window shell, the confirm dialogs, the avatars and the user card into named image
 * files for viewing; the assertions mainly make sure that the thing to be drawn is really there. A
 * test builds a page, wraps it in ShellWindow, which waits until the window is exposed, and then
 * saves it. Dialogs and cards run as tasks: the test waits for an overlay on the shell's content
 * area, saves the picture, closes the overlay by click or Escape, and only then awaits the task.
 * Avatar pictures come from an image server started inside the test.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QEnterEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include "core/i18n/i18n.h"
#include "core/theme/app_theme.h"
#include "core/window/frameless_shell.h"
#include "core/window/title_bar.h"
#include "core/window/title_button.h"
#include "engine/storage/preference_store.h"
#include "engine/window/window_control.h"
#include "shared/widgets/avatar_widget.h"
#include "shared/widgets/confirm_dialog.h"
#include "shared/widgets/dialog_button.h"
#include "shared/widgets/image_cache.h"
#include "shared/widgets/modal_overlay.h"
#include "shared/widgets/user_profile_card.h"
#include "tests/support/await.h"
#include "tests/support/screens.h"
#include "tests/support/test_paths.h"
#include "tests/unit/app_widgets/image_server.h"

namespace app {
namespace {

using namespace std::chrono_literals;
using testing_support::await;
using testing_support::waitUntil;

// Every screen is drawn in the light theme, with the Chinese texts of the built-in language pack.
class ShellScreens : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        testing_support::setUpScreens(testing_support::sourcePath(QUENLO_I18N_DIR),
                                      testing_support::buildPath(QUENLO_SCREENS_DIR));
    }
    static void TearDownTestSuite() { testing_support::tearDownScreens(); }

    static void save(QWidget& widget, const char* name) {
        testing_support::saveScreen(widget, testing_support::buildPath(QUENLO_SCREENS_DIR), name);
    }

    // A main window with its shell, the way the root view builds it.
    struct ShellWindow {
        QWidget widget;
        // Declared after widget because it takes its address. Members are destroyed in reverse
        // order, so control goes while widget still exists.
        engine::WindowControl control{&widget};
        // Belongs to widget once the layout has taken it in, so it is valid as long as this struct
        // is.
        FramelessShell* shell;

        ShellWindow(QSize size, QWidget* content, const QString& title = QStringLiteral("Tavrin"),
                    bool resizable = true) {
            // Frame and size are settled before show(), so the first exposed frame already has the
            // final look.
            control.setFrameless(true);
            widget.resize(size);
            auto* layout = new QVBoxLayout(&widget);
            layout->setContentsMargins(0, 0, 0, 0);
            shell = new FramelessShell(&control, title, {}, resizable);
            shell->setChild(content);
            layout->addWidget(shell);
            widget.show();
            // Not the fatal form, because ASSERT macros return from the function and cannot be
            // used in a constructor.
            EXPECT_TRUE(QTest::qWaitForWindowExposed(&widget));
        }
    };

    // |widget|'s |area| drawn at |ratio| device pixels per logical pixel, as on a high-density
    // display.
    static void saveScaled(QWidget& widget, const QRect& area, qreal ratio, const char* name) {
        // Handles pending events first, so that a hover or state change the caller has just made
        // is in the picture.
        QCoreApplication::processEvents();
        // The pixmap is sized in device pixels, while its ratio lets the widget paint in logical
        // ones: an area of 120 x 40 at ratio 3 becomes an image of 360 x 120.
        QPixmap shot(area.size() * ratio);
        shot.setDevicePixelRatio(ratio);
        // A new pixmap has undefined contents, which would show wherever the widget paints
        // nothing.
        shot.fill(Qt::transparent);
        // The region picks the part of the widget to draw, and the zero offset puts that part's
        // top left corner in the corner of the image.
        widget.render(&shot, QPoint(), QRegion(area));
        // The directory macro has to be a string literal, since it is joined with the file pattern
        // at compile time.
        const QString path =
            testing_support::buildPath(QUENLO_SCREENS_DIR "/%1.png").arg(QLatin1String(name));
        ASSERT_TRUE(shot.save(path)) << path.toStdString();
    }

    // A page on the page background with a card holding a few themed controls.
    static QWidget* samplePage() {
        // Has no parent yet; the caller hands it to a ShellWindow.
        auto* page = new QWidget();
        page->setAutoFillBackground(true);
        auto* column = new QVBoxLayout(page);
        column->setContentsMargins(24, 24, 24, 24);
        column->setSpacing(16);

        auto* card = new QWidget();
        card->setProperty(AppTheme::kRoleProperty, QString::fromLatin1(AppTheme::kRoleCard));
        // Asks Qt to draw the card's background through the style, which is where a style sheet
        // rule for the role property can take effect.
        card->setAttribute(Qt::WA_StyledBackground);
        auto* cardColumn = new QVBoxLayout(card);
        cardColumn->setContentsMargins(20, 20, 20, 20);
        cardColumn->setSpacing(12);
        auto* heading = new QLabel(QStringLiteral("服务器与账号"));
        heading->setFont(AppTheme::font(16, QFont::DemiBold));
        cardColumn->addWidget(heading);
        auto* server = new QLineEdit(QStringLiteral("meet.example.org"));
        auto* user = new QLineEdit();
        user->setPlaceholderText(QStringLiteral("用户名"));
        cardColumn->addWidget(server);
        cardColumn->addWidget(user);
        auto* buttons = new QHBoxLayout();
        auto* primary = new QPushButton(QStringLiteral("登录"));
        auto* text = new QPushButton(QStringLiteral("忘记密码"));
        text->setProperty(AppTheme::kRoleProperty, QString::fromLatin1(AppTheme::kRoleTextButton));
        auto* disabled = new QPushButton(QStringLiteral("已禁用"));
        disabled->setEnabled(false);
        buttons->addWidget(primary, 1);
        buttons->addWidget(text);
        buttons->addWidget(disabled);
        cardColumn->addLayout(buttons);
        column->addWidget(card);

        auto* avatars = new QHBoxLayout();
        avatars->setSpacing(12);
        // Two-character Chinese names, Latin names in both cases, an accented initial and an empty
        // name. No picture is given, so each avatar has to be drawn from its name alone. The
        // literals hold UTF-8 bytes, three for each Chinese character, hence fromUtf8.
        for (const char* name : {"张三", "李雷", "Alice", "bob", "王芳", "", "Émile", "赵六"}) {
            avatars->addWidget(new AvatarWidget(QString::fromUtf8(name), std::nullopt, 44));
        }
        avatars->addStretch(1);
        column->addLayout(avatars);
        column->addStretch(1);
        return page;
    }
};

TEST_F(ShellScreens, MainWindowShell) {
    ShellWindow w(QSize(760, 640), samplePage());
    // The page itself takes focus, so no field has the focus outline in this picture; the focused
    // look is saved at the end of the test.
    w.shell->child()->setFocus();
    save(w.widget, "shell_main_760x640");

    // The three buttons, plain and hovered (the close button turns red with a white cross), at 1x
    // and 2x, and the restore icon of a maximised window.
    TitleBar* bar = w.shell->titleBar();
    // From the left edge of the minimise button to the right end of the bar. In a bar 760 wide, a
    // button at x = 622 would give a strip of 138.
    const QRect buttons(bar->minimizeButton()->x(), 0, bar->width() - bar->minimizeButton()->x(),
                        bar->height());
    saveScaled(*bar, buttons, 3, "shell_title_buttons_x3");
    // Hover is produced by sending the events directly, so it does not depend on where the real
    // pointer is. sendEvent delivers at once and does not take ownership, so the two stack objects
    // serve both buttons.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QEvent leave(QEvent::Leave);
    for (TitleButton* button : {bar->minimizeButton(), bar->closeButton()}) {
        QCoreApplication::sendEvent(button, &enter);
        saveScaled(*bar, buttons, 3,
                   button == bar->closeButton() ? "shell_title_close_hover_x3"
                                                : "shell_title_minimize_hover_x3");
        saveScaled(*bar, buttons, 1,
                   button == bar->closeButton() ? "shell_title_close_hover"
                                                : "shell_title_minimize_hover");
        // Ends the hover before the next button's turn, or the minimise button would still be lit
        // in the pictures of the close button.
        QCoreApplication::sendEvent(button, &leave);
    }
    bar->setMaximized(true);
    saveScaled(*bar, buttons, 3, "shell_title_restore_x3");
    saveScaled(*bar, buttons, 2, "shell_title_restore_x2");
    // Back to the normal state, so that the whole-window picture below does not show the restore
    // icon.
    bar->setMaximized(false);

    // Focus in the server field: the brand outline.
    auto* field = w.shell->child()->findChild<QLineEdit*>();
    field->setFocus();
    waitUntil([&] { return field->hasFocus(); });
    save(w.widget, "shell_main_field_focused");
}

TEST_F(ShellScreens, SignInWindowAndNarrowDialog) {
    auto* page = new QWidget();
    page->setAutoFillBackground(true);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(24, 24, 24, 24);
    column->addWidget(new QLineEdit(QStringLiteral("用户名")));
    column->addWidget(new QPushButton(QStringLiteral("登录")));
    column->addStretch(1);
    ShellWindow w(QSize(280, 420), page, QStringLiteral("Tavrin"), true);
    save(w.widget, "signin_280x420");

    auto task =
        showConfirmDialog(page, QStringLiteral("退出"), QStringLiteral("确定要退出应用吗？"),
                          QStringLiteral("退出"), {.danger = true});
    // The overlay may appear only after the event loop has run, so the test polls for it before
    // saving. It is looked up on the shell's content area although the dialog was opened from the
    // page inside it.
    ASSERT_TRUE(
        waitUntil([&] { return ModalOverlay::topmostOn(w.shell->contentArea()) != nullptr; }));
    save(w.widget, "signin_confirm_narrow");
    // Has to come before the await, which does not return while the dialog is open. The answer is
    // not checked here.
    QTest::keyClick(ModalOverlay::topmostOn(w.shell->contentArea()), Qt::Key_Escape);
    await(std::move(task));
}

TEST_F(ShellScreens, ConfirmDialogs) {
    ShellWindow w(QSize(760, 520), samplePage());
    // One row per look: the defaults, the danger style, a single button without dismissal by the
    // barrier, and a custom cancel text with a line break in the content.
    const struct {
        const char* file;
        QString title;
        QString content;
        QString confirm;
        ConfirmDialogOptions options;
    } cases[] = {
        {"confirm_normal",
         QStringLiteral("退出登录"),
         QStringLiteral("退出后将不会收到新消息的通知，确定要退出登录吗？"),
         QStringLiteral("确定"),
         {}},
        {"confirm_danger",
         QStringLiteral("结束会议"),
         QStringLiteral("结束后所有参会人将离开会议。"),
         QStringLiteral("结束会议"),
         {.danger = true}},
        {"confirm_single",
         QStringLiteral("会议已结束"),
         QStringLiteral("主持人已结束本次会议"),
         QStringLiteral("确定"),
         {.showCancel = false, .barrierDismissible = false}},
        {"confirm_custom_cancel_long",
         QStringLiteral("清空聊天记录"),
         QStringLiteral("将清空本机保存的所选会话的聊天记录。\n服务器上的消息不受影响，重新打开会话"
                        "时仍可加载。"),
         QStringLiteral("清空"),
         {.cancelText = QStringLiteral("再想想"), .danger = true}},
    };
    for (const auto& c : cases) {
        // The rows share one window, so each dialog must be finished before the next one opens;
        // otherwise topmostOn could return the earlier overlay.
        auto task = showConfirmDialog(w.shell->child(), c.title, c.content, c.confirm, c.options);
        ModalOverlay* overlay = nullptr;
        // The lambda stores the pointer while testing it, so overlay is already set for the click
        // below.
        ASSERT_TRUE(waitUntil([&] {
            return (overlay = ModalOverlay::topmostOn(w.shell->contentArea())) != nullptr;
        }));
        save(w.widget, c.file);
        // Confirm is the one button that the single-button row has as well, so all rows can end
        // the same way and must yield true.
        QTest::mouseClick(overlay->findChild<ConfirmDialog*>()->confirmButton(), Qt::LeftButton);
        EXPECT_EQ(await(std::move(task)), true);
    }
}

TEST_F(ShellScreens, AvatarsAndUserCard) {
    // Declared before the window, so it is destroyed after it and outlives the avatars that load
    // from it.
    testing::ImageServer server;
    // A picture with some structure, to see the cover scaling and the clipping.
    QImage photo(120, 80, QImage::Format_ARGB32);
    {
        // The inner scope ends the painter before the image is encoded below, since painting must
        // be finished before the pixels are read.
        QPainter p(&photo);
        QLinearGradient g(0, 0, 120, 80);
        g.setColorAt(0, QColor(0xFFB347));
        g.setColorAt(1, QColor(0x6A5ACD));
        p.fillRect(photo.rect(), g);
        p.setBrush(QColor(0xFFF1E0));
        p.setPen(Qt::NoPen);
        p.drawEllipse(QPointF(60, 34), 18, 18);
        // Runs from y = 56 to 106, past the image height of 80, so its lower part is cut off. The
        // picture is wider than tall: covering a 36 x 36 avatar scales it by 0.45 to 54 x 36 and
        // leaves 18 to be clipped.
        p.drawEllipse(QRectF(30, 56, 60, 50));
    }
    server.serve("/photo.png", testing::ImageServer::png(photo));
    // The cache is shared by the whole process; clearing it keeps pictures left in memory by an
    // earlier test out of this one.
    ImageCache::instance().clearMemory();

    auto* page = new QWidget();
    page->setAutoFillBackground(true);
    auto* grid = new QVBoxLayout(page);
    grid->setContentsMargins(20, 20, 20, 20);
    grid->setSpacing(14);
    // Covers leading spaces, the same two letters in both orders, an empty name and an accented
    // initial.
    const QString names[] = {QStringLiteral("张三"),    QStringLiteral("李雷"),
                             QStringLiteral("  alice"), QStringLiteral("ab"),
                             QStringLiteral("ba"),      QString(),
                             QStringLiteral("王芳"),    QStringLiteral("Émile")};
    QList<AvatarWidget*> withImages;
    // Three sizes in two shapes make six rows. Each row has ten avatars: eight with names only,
    // one whose picture loads and one whose picture does not.
    for (int size : {36, 52, 72}) {
        for (AvatarShape shape : {AvatarShape::circle, AvatarShape::rounded}) {
            auto* row = new QHBoxLayout();
            row->setSpacing(10);
            for (const QString& name : names)
                row->addWidget(new AvatarWidget(name, std::nullopt, size, shape));
            auto* pictured =
                new AvatarWidget(QStringLiteral("图"), server.url("/photo.png"), size, shape);
            // This address is not registered with the server. The avatar is kept out of
            // withImages, because waiting for its picture would run into the timeout.
            auto* failing =
                new AvatarWidget(QStringLiteral("坏"), server.url("/missing.png"), size, shape);
            withImages << pictured;
            row->addWidget(pictured);
            row->addWidget(failing);
            row->addStretch(1);
            grid->addLayout(row);
        }
    }
    grid->addStretch(1);
    ShellWindow w(QSize(900, 600), page);
    // Pictures arrive asynchronously, so the save waits until all six pictured avatars show
    // theirs, for at most five seconds.
    ASSERT_TRUE(waitUntil(
        [&] {
            return std::all_of(withImages.begin(), withImages.end(),
                               [](AvatarWidget* a) { return a->showsImage(); });
        },
        5s));
    save(w.widget, "avatars");

    auto task = UserProfileCard::show(page, QStringLiteral("李雷"), std::nullopt,
                                      QStringLiteral("研发中心"), QStringLiteral("高级工程师"));
    ModalOverlay* overlay = nullptr;
    ASSERT_TRUE(waitUntil(
        [&] { return (overlay = ModalOverlay::topmostOn(w.shell->contentArea())) != nullptr; }));
    save(w.widget, "user_card");
    QTest::keyClick(overlay, Qt::Key_Escape);
    await(std::move(task));

    // The sparse variant: an empty name, a picture address and only the last of the texts.
    auto roleOnly = UserProfileCard::show(page, QString(), server.url("/photo.png"), std::nullopt,
                                          QStringLiteral("访客"));
    // The pointer is fetched again, since the earlier one belonged to the card that has just been
    // closed.
    ASSERT_TRUE(waitUntil(
        [&] { return (overlay = ModalOverlay::topmostOn(w.shell->contentArea())) != nullptr; }));
    // Runs the event loop a little longer before saving, as the card's picture may come in after
    // the overlay.
    QTest::qWait(50);
    save(w.widget, "user_card_unknown_role_only");
    QTest::keyClick(overlay, Qt::Key_Escape);
    await(std::move(roleOnly));
}

}  // namespace
}  // namespace app
