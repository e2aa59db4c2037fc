#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>
#include <utility>
#include <vector>

#include "features/contact/providers/contact_notifier.h"
#include "features/meeting/widgets/invite/checkable_person_row.h"
#include "features/meeting/widgets/recordings/recording_share_dialog.h"
#include "features/meeting/widgets/recordings/recording_share_tab.h"
#include "shared/widgets/keyboard_tap.h"
#include "shared/widgets/modal_overlay.h"
#include "tests/integration/recordings/recording_server_test.h"
#include "tests/support/tap_keys.h"

namespace app::testing {
namespace {

using testing_support::await;
using testing_support::waitUntil;

// The share dialog by keyboard, over the test server's directory (alice, bob and carol) and one
// group chat of theirs.
class RecordingShareKeysTest : public RecordingServerTest {
protected:
    void SetUp() override {
        RecordingServerTest::SetUp();
        if (HasFatalFailure()) return;
        team_ = addGroup(QStringLiteral("Team"), {alice_, bob_, carol_});
        window_ = std::make_unique<QWidget>();
        window_->resize(900, 760);
        window_->show();
        QApplication::setActiveWindow(window_.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
    }
    void TearDown() override {
        window_.reset();
        RecordingServerTest::TearDown();
    }

    // Opens the dialog over the window; |dialog_| once its list shows.
    QCoro::Task<std::optional<RecordingShareResult>> open() {
        auto task = RecordingShareDialog::show(window_.get(), *container_);
        EXPECT_TRUE(waitUntil([&] {
            ModalOverlay* overlay = ModalOverlay::topmostOn(ModalOverlay::hostFor(window_.get()));
            dialog_ = overlay ? qobject_cast<RecordingShareDialog*>(overlay->card()) : nullptr;
            return dialog_ && dialog_->listState() == "rows";
        }));
        return task;
    }
    // The rows built now, by the id each stands for, after the ones let go have gone.
    QHash<qint64, QPointer<CheckablePersonRow>> rows() const {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QHash<qint64, QPointer<CheckablePersonRow>> out;
        for (qint64 id : dialog_->shownIds())
            if (CheckablePersonRow* row = dialog_->rowFor(id)) out.insert(id, row);
        return out;
    }
    // Whether every built row's box says what the selection says of its item.
    ::testing::AssertionResult ticksFollowTheSelection() const {
        const bool groups = dialog_->activeTab() == RecordingShareDialog::Groups;
        const auto built = rows();
        for (auto it = built.cbegin(); it != built.cend(); ++it) {
            const bool chosen = groups ? dialog_->selection().hasGroup(it.key())
                                       : dialog_->selection().hasUser(it.key());
            if (it.value()->isChecked() != chosen)
                return ::testing::AssertionFailure() << "the row of " << it.key();
        }
        return ::testing::AssertionSuccess();
    }
    // The name of what has the focus: a row by its accessible name, the list, else the widget's
    // object name.
    QString focusName() const {
        const QWidget* focus = QApplication::focusWidget();
        if (!focus) return QString();
        if (focus == dialog_->findChild<QScrollArea*>()) return QStringLiteral("list");
        if (focus->objectName() == "shareRow") return focus->accessibleName();
        return focus->objectName();
    }

    qint64 team_ = 0;
    std::unique_ptr<QWidget> window_;
    RecordingShareDialog* dialog_ = nullptr;
};

// Tab goes from the search field through the list's rows to the message and the buttons, and on
// to the two tabs, whatever the search lists; a list that shows nothing is passed over.
TEST_F(RecordingShareKeysTest, TabGoesThroughTheRowsInListOrder) {
    auto task = open();
    ASSERT_NE(dialog_, nullptr);
    ASSERT_TRUE(dialog_->searchField()->hasFocus());
    dialog_->toggleGroup(team_);  // the send button takes the focus only when it can be pressed
    const QStringList after{"shareMessage",     "shareCancel",    "shareSend",
                            "shareContactsTab", "shareGroupsTab", "shareSearch"};
    for (const auto& [query, listed] : std::vector<std::pair<QString, QStringList>>{
             {"", {"Alice", "Bob", "Carol"}}, {"car", {"Carol"}}, {"zzz", {}}}) {
        QTest::keyClicks(dialog_->searchField(), query);
        const QStringList expected =
            (listed.isEmpty() ? QStringList{} : QStringList{"list"} + listed) + after;
        QStringList chain;
        for (qsizetype i = 0; i < expected.size(); ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            chain << focusName();
        }
        EXPECT_EQ(chain, expected) << query.toStdString();
        dialog_->searchField()->clear();
        dialog_->searchField()->setFocus();
    }
    QTest::mouseClick(dialog_->cancelButton(), Qt::LeftButton);
    EXPECT_FALSE(await(std::move(task)).has_value());
}

// Enter or Space on a focused row ticks and unticks it in place: the focus stays on it, and no
// other row is built again or changes. A focused tab is framed and picked the same way.
TEST_F(RecordingShareKeysTest, TheKeysTickTheFocusedRowAndPickTheFocusedTab) {
    auto task = open();
    ASSERT_NE(dialog_, nullptr);
    const auto before = rows();
    ASSERT_EQ(before.size(), 3);
    CheckablePersonRow* bob = dialog_->rowFor(bob_);
    ASSERT_NE(bob, nullptr);
    bob->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(bob->hasFocus());
    for (const auto& k : testing_support::kTapKeys) {
        SCOPED_TRACE(k.name);
        for (const bool ticked : {true, false}) {
            QTest::keyClick(QApplication::focusWidget(), k.key, k.modifiers);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            for (auto it = before.cbegin(); it != before.cend(); ++it)
                ASSERT_TRUE(it.value()) << "the row of " << it.key() << " was built again";
            EXPECT_EQ(dialog_->selection().hasUser(bob_), ticked);
            EXPECT_EQ(bob->isChecked(), ticked);
            EXPECT_FALSE(before.value(alice_)->isChecked());
            EXPECT_FALSE(before.value(carol_)->isChecked());
            EXPECT_EQ(QApplication::focusWidget(), bob);
            EXPECT_EQ(dialog_->countLabel()->text(), QStringLiteral("已选 %1 项").arg(int(ticked)));
            EXPECT_EQ(dialog_->tabButton(RecordingShareDialog::Contacts)->badgeText(),
                      ticked ? QStringLiteral("1") : QString());
        }
    }
    QTest::keyClick(bob, Qt::Key_Space);
    // This test may run before the one that makes the folder of the screens.
    const QString screens = testing_support::buildPath("screens/recordings");
    ASSERT_TRUE(QDir().mkpath(screens));
    testing_support::saveScreen(*dialog_, screens, "share_row_focused");

    RecordingShareTab* groups = dialog_->tabButton(RecordingShareDialog::Groups);
    const QImage unfocused = groups->grab().toImage();
    groups->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(groups->hasFocus());
    const QImage focused = groups->grab().toImage();
    const QPoint edge(int(KeyboardTap::kFrameInset + KeyboardTap::kFrameWidth / 2),
                      focused.height() / 2);
    EXPECT_EQ(focused.pixel(edge), KeyboardTap::kFrameColor) << "the focus frame shows";
    EXPECT_NE(unfocused.pixel(edge), KeyboardTap::kFrameColor);
    QTest::keyClick(groups, Qt::Key_Return);
    ASSERT_EQ(dialog_->activeTab(), RecordingShareDialog::Groups);
    ASSERT_EQ(dialog_->shownIds(), QList<qint64>{team_});
    CheckablePersonRow* team = dialog_->rowFor(team_);
    ASSERT_NE(team, nullptr);
    team->setFocus(Qt::TabFocusReason);
    QTest::keyClick(team, Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_TRUE(team->isChecked());
    EXPECT_EQ(dialog_->countLabel()->text(), QStringLiteral("已选 2 项"));

    dialog_->sendButton()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(dialog_->sendButton(), Qt::Key_Space);
    const std::optional<RecordingShareResult> result = await(std::move(task));
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->userIds, QList<qint64>{bob_});
    EXPECT_EQ(result->groupIds, QList<qint64>{team_});
}

// Ticks made under one search, or on the other tab, show on the rows of the next; the rows of
// items that stay listed are not built again. Taps on rows and tabs stay in the dialog: none
// closes it as a tap on the barrier would.
TEST_F(RecordingShareKeysTest, TicksSurviveASearchAndATabChange) {
    auto task = open();
    ASSERT_NE(dialog_, nullptr);
    const QPointer<RecordingShareDialog> open = dialog_;
    const auto stillOpen = [&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return !open.isNull();
    };
    const QPointer<CheckablePersonRow> carol = dialog_->rowFor(carol_);
    ASSERT_NE(carol, nullptr);
    QTest::mouseClick(dialog_->rowFor(bob_), Qt::LeftButton, {}, QPoint(200, 10));
    ASSERT_TRUE(stillOpen()) << "a tap on a row";

    QTest::keyClicks(dialog_->searchField(), QStringLiteral("car"));
    ASSERT_EQ(dialog_->shownIds(), QList<qint64>{carol_});
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_NE(carol, nullptr) << "a row still listed is kept";
    EXPECT_EQ(dialog_->rowFor(carol_), carol.data());
    carol->setFocus(Qt::TabFocusReason);
    QTest::keyClick(carol, Qt::Key_Space);
    EXPECT_TRUE(ticksFollowTheSelection());

    QTest::mouseClick(dialog_->tabButton(RecordingShareDialog::Groups), Qt::LeftButton);
    ASSERT_TRUE(stillOpen()) << "a tap on a tab";
    EXPECT_EQ(dialog_->activeTab(), RecordingShareDialog::Groups);
    EXPECT_EQ(dialog_->listState(), "empty") << "no group is called car";
    dialog_->searchField()->clear();
    ASSERT_EQ(dialog_->shownIds(), QList<qint64>{team_});
    QTest::mouseClick(dialog_->rowFor(team_), Qt::LeftButton, {}, QPoint(200, 10));
    ASSERT_TRUE(stillOpen());
    EXPECT_TRUE(ticksFollowTheSelection());

    dialog_->setActiveTab(RecordingShareDialog::Contacts);
    ASSERT_EQ(dialog_->shownIds(), (QList<qint64>{alice_, bob_, carol_}));
    EXPECT_TRUE(ticksFollowTheSelection());
    EXPECT_TRUE(dialog_->rowFor(bob_)->isChecked());
    EXPECT_TRUE(dialog_->rowFor(carol_)->isChecked());
    EXPECT_FALSE(dialog_->rowFor(alice_)->isChecked());
    EXPECT_EQ(dialog_->countLabel()->text(), QStringLiteral("已选 3 项"));

    // A refreshed directory keeps the rows and their ticks.
    const auto before = rows();
    await(container_->read(contactProvider).refresh());
    ASSERT_TRUE(waitUntil([&] { return dialog_->listState() == "rows"; }));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    for (auto it = before.cbegin(); it != before.cend(); ++it)
        EXPECT_TRUE(it.value()) << "the row of " << it.key() << " was built again";
    EXPECT_TRUE(ticksFollowTheSelection());
    EXPECT_EQ(dialog_->result().userIds, (QList<qint64>{bob_, carol_}));
    EXPECT_EQ(dialog_->result().groupIds, QList<qint64>{team_});
    QTest::mouseClick(dialog_->cancelButton(), Qt::LeftButton);
    EXPECT_FALSE(await(std::move(task)).has_value());
}

// With the focus on a row or a tab, Escape still closes the dialog, and so does a tap on the dim
// area beside the card: only what lies on the card keeps its taps.
TEST_F(RecordingShareKeysTest, EscapeOnARowAndATapBesideTheCardCloseTheDialog) {
    for (const bool escape : {true, false}) {
        SCOPED_TRACE(escape ? "escape" : "tap beside");
        auto task = open();
        ASSERT_NE(dialog_, nullptr);
        CheckablePersonRow* bob = dialog_->rowFor(bob_);
        ASSERT_NE(bob, nullptr);
        bob->setFocus(Qt::TabFocusReason);
        QTest::keyClick(bob, Qt::Key_Space);
        ASSERT_TRUE(dialog_->selection().hasUser(bob_));
        if (escape) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        } else {
            QTest::mouseClick(dialog_->parentWidget(), Qt::LeftButton, {}, QPoint(5, 5));
        }
        ASSERT_TRUE(waitUntil([&] { return task.isReady(); }));
        EXPECT_FALSE(await(std::move(task)).has_value()) << "a dismissal sends nothing";
        dialog_ = nullptr;
    }
}

}  // namespace
}  // namespace app::testing
