/*
 * Drives the confirm dialog as a user would, with clicks and keys, and checks the answer its
 * coroutine gives: true for confirm, false for cancel and no value when it is dismissed. A test
 * starts the dialog, keeps the task, waits for the overlay to appear, acts on it and only then
 * awaits the task. The dialog is found through the topmost overlay on the window, so the helpers
 * follow whichever dialog lies on top. Further tests cover size and texts, keyboard focus, a host
 * area inside the window, and windows that are closed or absent.
 */
#include "shared/widgets/confirm_dialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <QVBoxLayout>

#include "core/i18n/i18n.h"
#include "core/theme/app_theme.h"
#include "core/window/modal_host.h"
#include "shared/widgets/dialog_button.h"
#include "shared/widgets/modal_overlay.h"
#include "tests/support/await.h"

namespace app {
namespace {

using namespace std::chrono_literals;
using testing_support::await;
using testing_support::waitUntil;

// A shown window with a text field in it; dialogs are opened from the field.
class ConfirmDialogTest : public ::testing::Test {
protected:
    // Waits until the window is really on screen before it sets the focus, since focus and key
    // events depend on that.
    void SetUp() override {
        window.resize(760, 520);
        field = new QLineEdit(&window);
        field->setGeometry(10, 10, 200, 40);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        field->setFocus();
    }

    // Returns the running task without awaiting it, because it ends only after the test has acted
    // on the dialog. The wait uses EXPECT since ASSERT cannot be used in a function that returns a
    // value.
    QCoro::Task<std::optional<bool>> open(ConfirmDialogOptions options = {}) {
        auto task = showConfirmDialog(field, QStringLiteral("Sign out"),
                                      QStringLiteral("Sign out of this account?"),
                                      QStringLiteral("Sign out"), options);
        EXPECT_TRUE(waitUntil([&] { return overlay() != nullptr; }));
        return task;
    }

    // Null when no dialog is open, which the tests also use to see that one has gone.
    ModalOverlay* overlay() const { return ModalOverlay::topmostOn(&window); }
    ConfirmDialog* dialog() const {
        return overlay() ? overlay()->findChild<ConfirmDialog*>() : nullptr;
    }

    // The corner of the overlay lies beside the card: in a window 760 wide, a centred card of 320
    // begins at x = 220.
    void tapBarrier() { QTest::mouseClick(overlay(), Qt::LeftButton, {}, QPoint(5, 5)); }

    QWidget window;
    QLineEdit* field = nullptr;
};

// Cancel and dismissal are different answers, false and no value, so a caller can tell a refusal
// from a dialog that was merely closed.
TEST_F(ConfirmDialogTest, ConfirmCancelAndBarrierGiveTrueFalseAndNone) {
    const struct {
        const char* label;
        std::function<void()> act;
        std::optional<bool> result;
    } cases[] = {
        {"confirm", [this] { QTest::mouseClick(dialog()->confirmButton(), Qt::LeftButton); }, true},
        {"cancel", [this] { QTest::mouseClick(dialog()->cancelButton(), Qt::LeftButton); }, false},
        {"tap beside", [this] { tapBarrier(); }, std::nullopt},
        {"escape", [this] { QTest::keyClick(overlay(), Qt::Key_Escape); }, std::nullopt},
    };
    for (const auto& c : cases) {
        auto task = open();
        c.act();
        EXPECT_EQ(await(std::move(task)), c.result) << c.label;
        // The answer can arrive before the overlay is removed. Without this wait the next round
        // might find the old overlay and click on it.
        EXPECT_TRUE(waitUntil([&] { return overlay() == nullptr; })) << c.label;
    }
    EXPECT_TRUE(waitUntil([&] { return field->hasFocus(); }));  // focus goes back where it was
}

// A click that a widget of the card passes on, as a label or the card itself does, is no tap on
// the barrier: only beside the card does a tap dismiss.
TEST_F(ConfirmDialogTest, ATapOnTheCardIsNoTapOnTheBarrier) {
    auto task = open();
    ASSERT_NE(dialog(), nullptr);
    // The QPointer turns null when the overlay is deleted, so a wrong dismissal shows as a failed
    // check and not as a dangling pointer.
    const QPointer<ModalOverlay> open = overlay();
    auto* title = dialog()->findChild<QLabel*>(QStringLiteral("dialogTitle"));
    ASSERT_NE(title, nullptr);
    for (QWidget* target : {static_cast<QWidget*>(title), static_cast<QWidget*>(dialog())}) {
        QTest::mouseClick(target, Qt::LeftButton, {}, QPoint(4, 4));
        // Carries out pending deleteLater calls now, so an overlay that was dismissed by mistake
        // is really gone before the check.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ASSERT_FALSE(open.isNull()) << target->metaObject()->className();
        EXPECT_FALSE(open->isFinished()) << target->metaObject()->className();
    }
    tapBarrier();
    EXPECT_EQ(await(std::move(task)), std::nullopt);
}

TEST_F(ConfirmDialogTest, ANonDismissibleBarrierIgnoresTapsAndEscape) {
    auto task = open({.barrierDismissible = false});
    tapBarrier();
    QTest::keyClick(overlay(), Qt::Key_Escape);
    // Leaves time for a delayed close, which the next check would then notice.
    QTest::qWait(30);
    ASSERT_NE(overlay(), nullptr);
    QTest::mouseClick(dialog()->cancelButton(), Qt::LeftButton);
    EXPECT_EQ(await(std::move(task)), false);
}

TEST_F(ConfirmDialogTest, IsThreeHundredTwentyWideAndCentred) {
    auto task = open();
    ConfirmDialog* d = dialog();
    EXPECT_EQ(d->width(), ConfirmDialog::kWidth);
    EXPECT_EQ(d->geometry().center().x(), window.rect().center().x());
    EXPECT_EQ(d->confirmButton()->height(), DialogButton::kHeight);
    // Both cells share the row.
    EXPECT_NEAR(d->confirmButton()->width(), d->cancelButton()->width(), 1);
    // Ends the dialog and its task while the window still exists. Other tests that only look at
    // the dialog close in the same way.
    tapBarrier();
    await(std::move(task));
}

TEST_F(ConfirmDialogTest, ANarrowWindowNarrowsTheDialog) {
    window.resize(280, 420);  // the sign-in window
    ASSERT_TRUE(waitUntil([&] { return window.width() == 280; }));
    auto task = open();
    // In a window this narrow the card gives up its fixed width and keeps only the inset on both
    // sides.
    EXPECT_EQ(dialog()->width(), 280 - 2 * ModalOverlay::kInsetHorizontal);
    window.resize(600, 420);
    // The open dialog follows the window: with room again it returns to its full width and stops
    // there.
    EXPECT_TRUE(waitUntil([&] { return dialog()->width() == ConfirmDialog::kWidth; }));
    tapBarrier();
    await(std::move(task));
}

TEST_F(ConfirmDialogTest, CellsAndColoursFollowTheOptions) {
    {
        auto task = open();
        EXPECT_EQ(dialog()->cancelButton()->text(), app::tr(QStringLiteral("common.cancel")));
        EXPECT_EQ(dialog()->confirmButton()->textColor(), AppTheme::color(AppTheme::kPrimary));
        EXPECT_TRUE(dialog()->confirmButton()->isBold());
        EXPECT_FALSE(dialog()->cancelButton()->isBold());
        tapBarrier();
        await(std::move(task));
    }
    {
        auto task = open({.cancelText = QStringLiteral("Keep"), .danger = true});
        EXPECT_EQ(dialog()->cancelButton()->text(), QStringLiteral("Keep"));
        EXPECT_EQ(dialog()->confirmButton()->textColor(), QColor(0xF56C6C));
        tapBarrier();
        await(std::move(task));
    }
    {
        auto task = open({.showCancel = false});
        EXPECT_EQ(dialog()->cancelButton(), nullptr);
        // With no cancel cell the confirm cell takes the whole row.
        EXPECT_EQ(dialog()->confirmButton()->width(), dialog()->width());
        QTest::mouseClick(dialog()->confirmButton(), Qt::LeftButton);
        EXPECT_EQ(await(std::move(task)), true);
    }
}

TEST_F(ConfirmDialogTest, TextsShowAsTypedNotAsMarkup) {
    auto task = showConfirmDialog(field, QStringLiteral("<b>T</b>"),
                                  QStringLiteral("<img src=x> & co"), QStringLiteral("OK"));
    ASSERT_TRUE(waitUntil([&] { return dialog() != nullptr; }));
    auto* title = dialog()->findChild<QLabel*>(QStringLiteral("dialogTitle"));
    auto* content = dialog()->findChild<QLabel*>(QStringLiteral("dialogContent"));
    EXPECT_EQ(title->textFormat(), Qt::PlainText);
    // The content label holds escaped text, where '<' has become "&lt;" and '&' has become
    // "&amp;", so the tag is shown as typed and no image is loaded. The title gets there by the
    // plain text format.
    EXPECT_TRUE(content->text().contains(QStringLiteral("&lt;img src=x&gt; &amp; co")));
    tapBarrier();
    await(std::move(task));
}

TEST_F(ConfirmDialogTest, WidgetsUnderTheDialogGetNoKeys) {
    auto task = open();
    // The field had focus before; typing now does not reach it.
    QTest::keyClicks(field, QStringLiteral("abc"));
    // The keys were sent straight to the field, so being covered or losing focus is not enough:
    // the dialog has to hold them back.
    EXPECT_TRUE(field->text().isEmpty());
    // Escape sent to the field still reaches the dialog.
    QTest::keyClick(field, Qt::Key_Escape);
    EXPECT_EQ(await(std::move(task)), std::nullopt);
    // The same typing arrives once the dialog has ended, so the block was lifted with it.
    QTest::keyClicks(field, QStringLiteral("abc"));
    EXPECT_EQ(field->text(), QStringLiteral("abc"));
}

// A widget with kModalHostProperty takes the overlay in place of the whole window. Only the host's
// area is covered, and the header above it still takes keys while the dialog is open.
TEST_F(ConfirmDialogTest, AModalHostKeepsWhatLiesOutsideItUsable) {
    auto* header = new QLineEdit(&window);
    header->setGeometry(300, 0, 200, 30);
    auto* host = new QWidget(&window);
    host->setProperty(kModalHostProperty, true);
    host->setGeometry(0, 40, 760, 480);
    auto* inner = new QLabel(host);
    // Children added to a window that is already shown stay hidden until they are shown
    // themselves.
    host->show();
    header->show();
    auto task =
        showConfirmDialog(inner, QStringLiteral("t"), QStringLiteral("c"), QStringLiteral("OK"));
    ASSERT_TRUE(waitUntil([&] { return ModalOverlay::topmostOn(host) != nullptr; }));
    ModalOverlay* o = ModalOverlay::topmostOn(host);
    // The geometry is relative to the host, so it starts at 0,0 although the host lies 40 below
    // the top of the window.
    EXPECT_EQ(o->geometry(), QRect(0, 0, 760, 480));
    QTest::keyClicks(header, QStringLiteral("x"));
    EXPECT_EQ(header->text(), QStringLiteral("x"));
    QTest::mouseClick(o, Qt::LeftButton, {}, QPoint(2, 2));
    EXPECT_EQ(await(std::move(task)), std::nullopt);
}

TEST_F(ConfirmDialogTest, AWindowClosedUnderAnOpenDialogEndsItWithNone) {
    auto* other = new QWidget();
    other->resize(500, 400);
    other->show();
    auto task =
        showConfirmDialog(other, QStringLiteral("t"), QStringLiteral("c"), QStringLiteral("OK"));
    ASSERT_TRUE(waitUntil([&] { return ModalOverlay::topmostOn(other) != nullptr; }));
    // Deletes the window while the task is still waiting. The task has to end with no value, or
    // the await below would not return.
    delete other;
    EXPECT_EQ(await(std::move(task)), std::nullopt);
}

TEST_F(ConfirmDialogTest, WithoutAWindowTheDialogIsAModalWindowOfItsOwn) {
    auto task =
        showConfirmDialog(nullptr, QStringLiteral("t"), QStringLiteral("c"), QStringLiteral("OK"));
    ModalOverlay* own = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        // Without a parent window there is nothing to pass to topmostOn, so the overlay is looked
        // up among the top-level widgets. The visibility test skips hidden overlays.
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* o = qobject_cast<ModalOverlay*>(w); o && o->isVisible()) own = o;
        }
        return own != nullptr;
    }));
    EXPECT_TRUE(own->isWindow());
    EXPECT_EQ(own->windowModality(), Qt::ApplicationModal);
    auto* d = own->findChild<ConfirmDialog*>();
    EXPECT_EQ(d->width(), ConfirmDialog::kWidth);
    QTest::mouseClick(d->confirmButton(), Qt::LeftButton);
    EXPECT_EQ(await(std::move(task)), true);
}

// Only the upper dialog may take the click, and its answer must not end the one below.
TEST_F(ConfirmDialogTest, ADialogOverADialogTakesTheInput) {
    auto first = open();
    ModalOverlay* below = overlay();
    // Called directly and not through open(), whose wait would be satisfied at once by the first
    // overlay.
    auto second = showConfirmDialog(field, QStringLiteral("again"), QStringLiteral("sure?"),
                                    QStringLiteral("Yes"));
    ASSERT_TRUE(waitUntil([&] { return overlay() != below; }));
    QTest::mouseClick(dialog()->confirmButton(), Qt::LeftButton);
    EXPECT_EQ(await(std::move(second)), true);
    // With the upper dialog gone the first one is topmost again, so dialog() now finds it and its
    // cancel button.
    ASSERT_EQ(overlay(), below);
    QTest::mouseClick(dialog()->cancelButton(), Qt::LeftButton);
    EXPECT_EQ(await(std::move(first)), false);
}

}  // namespace
}  // namespace app
