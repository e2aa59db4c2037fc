/*
 * Drives the contact picker dialog against a test server's directory of five users and checks what
 * it lists, ticks, counts and yields. The fixture adds two users in a department and hands the
 * signed-in HTTP client to a provider container, from which the dialog loads its rows
 * asynchronously; so the tests wait for the rows before touching them. Some tests build the dialog
 * directly, others open it as a modal over a window and await the task it returns. Replaced rows
 * are destroyed through deferred deletion, so those deletions are flushed before rows are looked
 * up or compared.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QImage>
#include <QLineEdit>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <cctype>
#include <utility>
#include <vector>

#include "core/network/dio_client.h"
#include "engine/state/provider_container.h"
#include "features/contact/providers/contact_notifier.h"
#include "features/meeting/widgets/invite/checkable_person_row.h"
#include "features/meeting/widgets/invite/contact_picker_dialog.h"
#include "shared/widgets/elided_label.h"
#include "shared/widgets/keyboard_tap.h"
#include "shared/widgets/modal_overlay.h"
#include "tests/support/fixtures/im/signed_in_server_test.h"
#include "tests/support/screens.h"
#include "tests/support/tap_keys.h"
#include "tests/support/test_paths.h"

namespace app::testing {
namespace {

using testing_support::await;
using testing_support::waitUntil;

// The picker over the test server's directory: alice, bob and carol, with dave and erin of the
// sales department.
class ContactPickerTest : public SignedInServerTest {
protected:
    static void SetUpTestSuite() {
        testing_support::setUpScreens(testing_support::sourcePath(QUENLO_I18N_DIR),
                                      testing_support::buildPath(QUENLO_SCREENS_DIR));
    }
    static void TearDownTestSuite() { testing_support::tearDownScreens(); }

    void SetUp() override {
        SignedInServerTest::SetUp();
        // A fatal assertion in the base set-up returns from that function alone, so without this
        // check the code below would go on with a half-built fixture.
        if (HasFatalFailure()) return;
        // Both users are filed under this department's id, which is what lets the query "Sales"
        // list Dave and Erin although neither name contains the word.
        const qint64 sales = server_.store().addDepartment(QStringLiteral("Sales"), 0, 1).id;
        dave_ = server_.addUser(QStringLiteral("dave"), QStringLiteral("Dave"),
                                QStringLiteral("pw-dave"), sales);
        erin_ = server_.addUser(QStringLiteral("erin"), QStringLiteral("Erin"),
                                QStringLiteral("pw-erin"), sales);
        // The container is built last and gets the fixture's own client, so the directory the
        // dialog reads is the one filled just above.
        container_ = std::make_unique<engine::ProviderContainer>(
            std::vector<engine::Override>{dioProvider.overrideWithValue(dio_)});
    }
    void TearDown() override {
        // The container goes before the base takes down the client and server that its providers
        // work with.
        container_.reset();
        SignedInServerTest::TearDown();
    }

    // The server assigns the ids while SetUp runs, so tables built before that refer to users by
    // name and the tests translate.
    qint64 dave_ = 0;
    qint64 erin_ = 0;
    std::unique_ptr<engine::ProviderContainer> container_;
};

// One step of a picking session: type |query|, then tap the rows of |taps| (by user name).
struct PickStep {
    // UTF-8 text that replaces the whole search field; an empty string brings back the full list.
    const char* query;
    // Each entry is one click, so a name given twice is ticked and then unticked.
    QStringList taps;
    QStringList shown;   // the rows listed after the taps, in order
    QStringList ticked;  // among them, those ticked (in the rows' order)
    // Counts the whole selection, including users whom the current query hides.
    int footerCount;     // "已选 N 人"
};

// The steps run one after another in the same dialog, so ticks made in one step are still there in
// the next.
struct PickCase {
    const char* name;
    QStringList existing;  // members already in the meeting
    std::vector<PickStep> steps;
    QStringList result;  // what 确定 yields, in order; empty: it cannot be pressed
};

class PickerSelection : public ContactPickerTest, public ::testing::WithParamInterface<PickCase> {};

// Each step sets the query, clicks its rows and then compares the listed rows, the ticks among
// them and the footer. The final selection is compared after the last step, in ticking order and
// not in list order.
TEST_P(PickerSelection, KeepsTheTickingOrderAcrossSearchesAndSkipsMembers) {
    const PickCase& c = GetParam();
    const QHash<QString, qint64> ids{
        {"Alice", alice_}, {"Bob", bob_}, {"Carol", carol_}, {"Dave", dave_}, {"Erin", erin_}};
    QHash<qint64, QString> names;
    // The reverse map turns the ids reported by the dialog back into names, so that a failure
    // prints readable lists. It relies on the ids being distinct.
    for (auto it = ids.begin(); it != ids.end(); ++it) names.insert(it.value(), it.key());
    QSet<qint64> existing;
    for (const QString& n : c.existing) existing.insert(ids.value(n));
    ContactPickerDialog dialog(*container_, existing);
    dialog.resize(ContactPickerDialog::kWidth, ContactPickerDialog::kHeight);
    dialog.show();
    // The directory arrives from the server after the dialog is shown; before that there are no
    // rows to click.
    ASSERT_TRUE(waitUntil([&] { return dialog.listState() == "rows"; }));
    for (const PickStep& step : c.steps) {
        // No wait follows, not even in steps without taps: the list has to be filtered by the time
        // setText returns.
        dialog.searchField()->setText(QString::fromUtf8(step.query));
        for (const QString& n : step.taps) {
            // Through the row as the user taps it.
            // Rows of earlier drawings go first: they are only marked for deletion.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            // The row is looked up anew for each tap, since an earlier query or tap may have
            // replaced the widget.
            QWidget* row = nullptr;
            for (QWidget* w : dialog.findChildren<QWidget*>(QStringLiteral("pickerRow")))
                if (w->property("userId").toLongLong() == ids.value(n)) row = w;
            ASSERT_NE(row, nullptr) << n.toStdString();
            QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(200, 10));
        }
        QStringList shown, ticked;
        // Walks the list and not the selection, so the ticked names come out in row order: after
        // ticking Bob, Dave and Carol this gives Bob, Carol, Dave.
        for (qint64 id : dialog.shownIds()) {
            shown << names.value(id);
            if (dialog.isSelected(id)) ticked << names.value(id);
        }
        EXPECT_EQ(shown, step.shown) << c.name << " / " << step.query;
        EXPECT_EQ(ticked, step.ticked) << c.name << " / " << step.query;
        // With the query "car" one row is listed, yet the footer must say 3, because Bob and Dave
        // stay chosen while hidden.
        EXPECT_EQ(dialog.countLabel()->text(), QStringLiteral("已选 %1 人").arg(step.footerCount))
            << c.name;
        EXPECT_EQ(dialog.listState(), step.shown.isEmpty() ? "empty" : "rows") << c.name;
    }
    // Here the order of ticking counts, unlike in the per-step lists above.
    QStringList result;
    for (qint64 id : dialog.selectedIds()) result << names.value(id);
    EXPECT_EQ(result, c.result) << c.name;
    EXPECT_EQ(dialog.confirmButton()->isEnabled(), !c.result.isEmpty()) << c.name;
}

// The unfiltered list in its expected order. It includes people already in the meeting, since they
// stay listed and merely cannot be ticked.
const QStringList kAll{"Alice", "Bob", "Carol", "Dave", "Erin"};

// The re-ticking case traced: Carol on, Bob on, Carol off, Carol on leaves Bob, Carol. If
// unticking kept the old place, the result would be Carol, Bob.
INSTANTIATE_TEST_SUITE_P(
    Table, PickerSelection,
    ::testing::Values(
        PickCase{"two, then a third found by search, then the search cleared",
                 {"Alice"},
                 {{"", {"Bob", "Dave"}, kAll, {"Bob", "Dave"}, 2},
                  {"car", {"Carol"}, {"Carol"}, {"Carol"}, 3},
                  {"", {}, kAll, {"Bob", "Carol", "Dave"}, 3}},
                 {"Bob", "Dave", "Carol"}},
        PickCase{"members already in the meeting are never ticked",
                 {"Alice", "Bob"},
                 {{"", {"Alice", "Bob", "Erin"}, kAll, {"Erin"}, 1}},
                 {"Erin"}},
        PickCase{"a search for nobody keeps the earlier count",
                 {},
                 {{"Sales", {"Erin"}, {"Dave", "Erin"}, {"Erin"}, 1}, {"zzz", {}, {}, {}, 1}},
                 {"Erin"}},
        PickCase{"unticking and ticking again moves a user to the end",
                 {},
                 {{"", {"Carol", "Bob", "Carol", "Carol"}, kAll, {"Bob", "Carol"}, 2}},
                 {"Bob", "Carol"}},
        PickCase{
            "nothing chosen cannot be confirmed", {"Alice"}, {{"", {"Alice"}, kAll, {}, 0}}, {}}),
    [](const auto& info) {
        // GoogleTest accepts only letters, digits and underscores in these names, so "two, then"
        // becomes "two__then". Names must remain distinct after this replacement. The cast to
        // uchar matters because isalnum is undefined for negative values.
        std::string id;
        for (char ch : std::string(info.param.name)) id += std::isalnum(uchar(ch)) ? ch : '_';
        return id;
    });

// The topmost overlay over |window| once one shows, else null.
ModalOverlay* overlayOver(QWidget& window) {
    ModalOverlay* overlay = nullptr;
    waitUntil([&] {
        // The pointer is assigned inside the condition, so it holds the result of the latest poll.
        // After a timeout it is still null, which callers have to check.
        return (overlay = ModalOverlay::topmostOn(ModalOverlay::hostFor(&window))) != nullptr;
    });
    return overlay;
}

// The dialog as a modal: its ways out without a choice yield nothing.
TEST_F(ContactPickerTest, CloseCancelAndTheBarrierYieldNothing) {
    QWidget window;
    window.resize(900, 700);
    window.show();
    for (const char* way : {"close", "cancel", "barrier"}) {
        // The call returns a task at once; the dialog is then worked on through its overlay, and
        // the task is awaited after the dialog has been closed.
        auto task = ContactPickerDialog::show(&window, *container_, {});
        ModalOverlay* overlay = overlayOver(window);
        ASSERT_NE(overlay, nullptr);
        auto* dialog = qobject_cast<ContactPickerDialog*>(overlay->card());
        ASSERT_NE(dialog, nullptr);
        ASSERT_TRUE(waitUntil([&] { return dialog->listState() == "rows"; }));
        EXPECT_TRUE(dialog->searchField()->hasFocus()) << "the search field takes the keys";
        // Bob is ticked first so that there is a choice to throw away. With an empty selection, a
        // way out that wrongly returned the ticks could go unnoticed.
        dialog->toggleUser(bob_);
        // The barrier is clicked on the overlay itself, at its corner (5, 5) and away from the
        // card in the middle; the other two ways go through the dialog's own buttons.
        if (QLatin1String(way) == "close")
            QTest::mouseClick(dialog->closeButton(), Qt::LeftButton);
        else if (QLatin1String(way) == "cancel")
            QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton);
        else
            QTest::mouseClick(overlay, Qt::LeftButton, {}, QPoint(5, 5));
        // Awaiting the task also makes sure that this opening has finished before the loop opens
        // the next one.
        EXPECT_FALSE(await(std::move(task)).has_value()) << way;
    }
    auto task = ContactPickerDialog::show(&window, *container_, {});
    ModalOverlay* overlay = overlayOver(window);
    ASSERT_NE(overlay, nullptr);
    auto* dialog = qobject_cast<ContactPickerDialog*>(overlay->card());
    ASSERT_TRUE(waitUntil([&] { return dialog->listState() == "rows"; }));
    // Bob was ticked in each of the three dismissed openings, so a selection that outlived its
    // dialog would show here.
    EXPECT_EQ(dialog->selectedIds(), QList<qint64>{}) << "every opening starts empty";
    // Carol before Bob is the reverse of the list order, so the result below proves that the
    // ticking order is returned.
    dialog->toggleUser(carol_);
    dialog->toggleUser(bob_);
    QTest::mouseClick(dialog->confirmButton(), Qt::LeftButton);
    EXPECT_EQ(await(std::move(task)), (QList<qint64>{carol_, bob_}));
}

// A tick changes the box of its own row; the rows of the directory stay as they were built.
TEST_F(ContactPickerTest, ATickChangesOnlyItsOwnRow) {
    ContactPickerDialog dialog(*container_, {alice_});
    dialog.resize(ContactPickerDialog::kWidth, ContactPickerDialog::kHeight);
    dialog.show();
    ASSERT_TRUE(waitUntil([&] { return dialog.listState() == "rows"; }));
    // Rows already due for deletion would otherwise be collected too, and their later destruction
    // would look like a rebuild.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // A QPointer turns null when its widget is destroyed, so a row that was replaced can be told
    // from one that was updated in place.
    QHash<qint64, QPointer<QWidget>> rows;
    for (QWidget* w : dialog.findChildren<QWidget*>(QStringLiteral("pickerRow")))
        rows.insert(w->property("userId").toLongLong(), w);
    ASSERT_EQ(rows.size(), 5);
    // Reads the check box inside the row and not the dialog's selection, so the two can be
    // compared.
    const auto ticked = [&](qint64 id) { return rows.value(id)->findChild<QCheckBox*>()->isChecked(); };

    // The clicks add up: Bob on, Carol on, Bob off, then Alice without effect. The flags give the
    // state after each click.
    const struct {
        qint64 id;
        bool bob, carol, alice;
    } steps[] = {{bob_, true, false, false},
                 {carol_, true, true, false},
                 {bob_, false, true, false},
                 {alice_, false, true, false}};  // already in the meeting: stays unticked
    for (const auto& step : steps) {
        QTest::mouseClick(rows.value(step.id), Qt::LeftButton, {}, QPoint(200, 10));
        // A replaced row would still be alive until this runs, and the null check below would miss
        // the rebuild.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        for (auto it = rows.cbegin(); it != rows.cend(); ++it)
            ASSERT_TRUE(it.value()) << "the row of user " << it.key() << " was built again";
        EXPECT_EQ(ticked(bob_), step.bob);
        EXPECT_EQ(ticked(carol_), step.carol);
        EXPECT_EQ(ticked(alice_), step.alice);
        EXPECT_EQ(dialog.isSelected(bob_), step.bob);
        // The expected number comes from the flags: 1, 2, 1 and 1 over the four steps. Alice has
        // no share in it.
        EXPECT_EQ(dialog.countLabel()->text(),
                  QStringLiteral("已选 %1 人").arg(int(step.bob) + int(step.carol)));
    }
}

// The rows built now, after the ones let go have gone.
QList<QWidget*> builtRows(const ContactPickerDialog& dialog) {
    // Rows that were let go are destroyed here, so a plain pointer to a row taken before this call
    // may dangle afterwards. Look the row up again or hold it in a QPointer.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return dialog.findChildren<QWidget*>(QStringLiteral("pickerRow"));
}

// Whether the box of |dialog|'s every built row says what the selection says.
::testing::AssertionResult ticksFollowTheSelection(const ContactPickerDialog& dialog) {
    // Rows that are not built cannot be checked here; their ticks show once scrolling or a search
    // builds them. The first mismatch ends the check and names its user.
    for (QWidget* row : builtRows(dialog)) {
        const qint64 id = row->property("userId").toLongLong();
        if (row->findChild<QCheckBox*>()->isChecked() != dialog.isSelected(id))
            return ::testing::AssertionFailure() << "the row of user " << id;
    }
    return ::testing::AssertionSuccess();
}

// A directory of many screens: only the rows on screen and a little around them are built, ticks
// made on screen and off it stay through a search typed key by key, and the far end of the list
// shows its ticks when scrolled to.
TEST_F(ContactPickerTest, ALongDirectoryBuildsOnlyTheRowsOnScreenAndKeepsTheTicksThroughASearch) {
    constexpr int kMembers = 200;
    const qint64 support = server_.store().addDepartment(QStringLiteral("Support"), 0, 2).id;
    QList<qint64> members;
    for (int i = 0; i < kMembers; ++i) {
        // Padding to three digits makes 7 into "007", so the text "Member 1" matches exactly 100
        // to 199. Without it, members 1 and 10 to 19 would match as well.
        const QString number = QStringLiteral("%1").arg(i, 3, 10, QLatin1Char('0'));
        members << server_.addUser(QStringLiteral("m") + number, QStringLiteral("Member ") + number,
                                   QStringLiteral("pw"), support);
    }
    ContactPickerDialog dialog(*container_, {});
    dialog.resize(ContactPickerDialog::kWidth, ContactPickerDialog::kHeight);
    dialog.show();
    // Waits for the complete directory of 205 users: the 200 added here and the five of the
    // fixture.
    ASSERT_TRUE(waitUntil([&] { return dialog.shownIds().size() == kMembers + 5; }));
    const qsizetype onOpening = builtRows(dialog).size();
    EXPECT_GT(onOpening, 0);
    // The bound is 50 rows, loose enough not to depend on the exact row height but far below the
    // 205 listed.
    EXPECT_LT(onOpening, kMembers / 4) << "only the rows on screen and around them are built";

    CheckablePersonRow* bob = dialog.rowFor(bob_);
    ASSERT_NE(bob, nullptr);
    QTest::mouseClick(bob, Qt::LeftButton, {}, QPoint(200, 10));
    // Off screen: ticked without a row.
    EXPECT_EQ(dialog.rowFor(members.at(100)), nullptr);
    // A selection made by id must not need a widget; the tick has to appear when the row is built
    // later.
    dialog.toggleUser(members.at(100));

    // Each of the eight characters filters the list again, so rows are let go and built repeatedly
    // while two ticks stand.
    QTest::keyClicks(dialog.searchField(), QStringLiteral("Member 1"));
    ASSERT_EQ(dialog.shownIds().size(), 100);
    EXPECT_EQ(dialog.shownIds().first(), members.at(100));
    EXPECT_LT(builtRows(dialog).size(), kMembers / 4);
    ASSERT_NE(dialog.rowFor(members.at(100)), nullptr) << "the first match is on screen";
    EXPECT_TRUE(ticksFollowTheSelection(dialog));
    // Member 101 is the second match. Ticking it during the search makes it third in the
    // selection, after Bob and member 100.
    QTest::mouseClick(dialog.rowFor(members.at(101)), Qt::LeftButton, {}, QPoint(200, 10));

    // Eight presses remove the eight characters of "Member 1", bringing back the full list one key
    // at a time.
    for (int i = 0; i < 8; ++i) QTest::keyClick(dialog.searchField(), Qt::Key_Backspace);
    ASSERT_EQ(dialog.shownIds().size(), kMembers + 5);
    EXPECT_TRUE(ticksFollowTheSelection(dialog));
    EXPECT_TRUE(dialog.rowFor(bob_)->isChecked());
    EXPECT_EQ(dialog.rowFor(members.last()), nullptr);
    // Ticked while it has no row, so that scrolling to the end later shows whether a newly built
    // row picks up the tick.
    dialog.toggleUser(members.last());
    // Bob, members 100 and 101 and the last member make four, though not all of them have a row at
    // this moment.
    EXPECT_EQ(dialog.countLabel()->text(), QStringLiteral("已选 4 人"));
    EXPECT_EQ(dialog.selectedIds(),
              (QList<qint64>{bob_, members.at(100), members.at(101), members.last()}));

    QScrollBar* bar = dialog.findChild<QScrollArea*>()->verticalScrollBar();
    // There is no wait after this: moving the bar has to build the rows at the new position
    // straight away.
    bar->setValue(bar->maximum());
    ASSERT_NE(dialog.rowFor(members.last()), nullptr) << "the last row is built when shown";
    EXPECT_TRUE(dialog.rowFor(members.last())->isChecked());
    EXPECT_EQ(dialog.rowFor(bob_), nullptr) << "rows far above are let go";
    EXPECT_LT(builtRows(dialog).size(), kMembers / 4);
    EXPECT_TRUE(ticksFollowTheSelection(dialog));
    testing_support::saveScreen(dialog, testing_support::buildPath(QUENLO_SCREENS_DIR), "picker_long_end");
}

// Keys: Tab goes from the search field to the list, then to the buttons, whatever the search
// lists; with nothing listed the list is passed over.
TEST_F(ContactPickerTest, TabGoesFromTheSearchToTheListAndTheButtons) {
    QWidget window;
    window.resize(900, 700);
    window.show();
    // Qt gives keyboard focus to widgets of the active window, so without activation the focus
    // checks below would mean nothing.
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    // Alice is in the meeting already: her greyed row is no stop.
    auto task = ContactPickerDialog::show(&window, *container_, {alice_});
    ModalOverlay* overlay = overlayOver(window);
    ASSERT_NE(overlay, nullptr);
    auto* dialog = qobject_cast<ContactPickerDialog*>(overlay->card());
    ASSERT_TRUE(waitUntil([&] { return dialog->listState() == "rows"; }));
    // With nobody chosen the confirm button is disabled, and Tab skips disabled widgets; this tick
    // keeps it in the chain.
    dialog->toggleUser(bob_);
    const auto* list = dialog->findChild<QScrollArea*>();
    // The search field comes last because Tab wraps round to it after the confirm button.
    const QStringList buttons{"pickerCancel", "pickerConfirm", "pickerSearch"};
    for (const auto& [query, rows] : std::vector<std::pair<QString, QStringList>>{
             {"", {"Bob", "Carol", "Dave", "Erin"}}, {"car", {"Carol"}}, {"zzz", {}}}) {
        QTest::keyClicks(dialog->searchField(), query);
        ASSERT_TRUE(dialog->searchField()->hasFocus());
        // The full list gives eight stops: the list, four rows and the three shared ones. "zzz"
        // gives just those three, since an empty list is passed over.
        const QStringList expected =
            (rows.isEmpty() ? QStringList{} : QStringList{"list"} + rows) + buttons;
        QStringList chain;
        // Tab goes to whichever widget has the focus at that moment, once per expected stop, so
        // the loop starts from the search field and must end there.
        for (qsizetype i = 0; i < expected.size(); ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            const QWidget* focus = QApplication::focusWidget();
            // Rows share one object name, so they are told apart by their accessible name. An
            // empty string marks the loss of focus and shows up in the comparison.
            chain << (focus == list                                   ? QStringLiteral("list")
                      : focus && focus->objectName() == "pickerRow" ? focus->accessibleName()
                      : focus                                       ? focus->objectName()
                                                                    : QString());
        }
        EXPECT_EQ(chain, expected) << query.toStdString();
        // keyClicks adds to what is in the field, so the old query has to go before the next one
        // is typed.
        dialog->searchField()->clear();
        dialog->searchField()->setFocus();
    }
    QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton);
    EXPECT_FALSE(await(std::move(task)).has_value());
}

// Enter or Space ticks and unticks the focused row, which keeps the focus and shows its frame;
// the greyed row of a member takes no focus.
TEST_F(ContactPickerTest, TheFocusedRowIsTickedByKeyboardAndFramed) {
    QWidget window;
    window.resize(900, 700);
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    auto task = ContactPickerDialog::show(&window, *container_, {alice_});
    ModalOverlay* overlay = overlayOver(window);
    ASSERT_NE(overlay, nullptr);
    auto* dialog = qobject_cast<ContactPickerDialog*>(overlay->card());
    ASSERT_TRUE(waitUntil([&] { return dialog->listState() == "rows"; }));
    // Called for its side effect: pending deletions are carried out before plain pointers to rows
    // are taken below.
    builtRows(*dialog);
    ASSERT_NE(dialog->rowFor(alice_), nullptr);
    EXPECT_FALSE(dialog->rowFor(alice_)->focusPolicy() & Qt::TabFocus);
    CheckablePersonRow* bob = dialog->rowFor(bob_);
    ASSERT_NE(bob, nullptr);
    EXPECT_TRUE(bob->focusPolicy() & Qt::TabFocus);
    // Taken before the row gets the focus, to prove that the frame colour comes from the focus and
    // is not there anyway.
    const QImage unfocused = bob->grab().toImage();
    bob->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(bob->hasFocus());
    const QImage focused = bob->grab().toImage();
    // Aims at the middle of the frame's left line, halfway down the row: the inset plus half the
    // line width, cut to a whole pixel.
    const QPoint edge(int(KeyboardTap::kFrameInset + KeyboardTap::kFrameWidth / 2),
                      focused.height() / 2);
    EXPECT_EQ(focused.pixel(edge), KeyboardTap::kFrameColor) << "the focus frame shows";
    EXPECT_NE(unfocused.pixel(edge), KeyboardTap::kFrameColor);
    // Each key is pressed twice, on and off, so every turn of the loop starts with Bob unticked.
    for (const auto& k : testing_support::kTapKeys) {
        SCOPED_TRACE(k.name);
        QTest::keyClick(QApplication::focusWidget(), k.key, k.modifiers);
        EXPECT_TRUE(dialog->isSelected(bob_));
        EXPECT_TRUE(bob->isChecked());
        EXPECT_EQ(QApplication::focusWidget(), bob);
        QTest::keyClick(QApplication::focusWidget(), k.key, k.modifiers);
        EXPECT_FALSE(dialog->isSelected(bob_));
        EXPECT_FALSE(bob->isChecked());
    }
    // The loop ends with nothing chosen, so Bob is ticked once more to enable the confirm button.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    ASSERT_EQ(dialog->countLabel()->text(), QStringLiteral("已选 1 人"));
    // The keyboard reaches the confirm button and presses it.
    dialog->confirmButton()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(dialog->confirmButton(), Qt::Key_Space);
    EXPECT_EQ(await(std::move(task)), QList<qint64>{bob_});
}

// A directory refresh that renames one user builds that row again, ticked as before; the rows of
// the others stay as they were built.
TEST_F(ContactPickerTest, ADirectoryChangeRebuildsOnlyTheRowsItChangesAndKeepsTheTicks) {
    ContactPickerDialog dialog(*container_, {alice_});
    dialog.resize(ContactPickerDialog::kWidth, ContactPickerDialog::kHeight);
    dialog.show();
    ASSERT_TRUE(waitUntil([&] { return dialog.listState() == "rows"; }));
    dialog.toggleUser(bob_);
    dialog.toggleUser(carol_);
    // Flushes old rows before the pointers are taken, so that a null pointer later can be blamed
    // on the refresh alone.
    builtRows(dialog);
    const QPointer<QWidget> bob = dialog.rowFor(bob_);
    const QPointer<QWidget> carol = dialog.rowFor(carol_);
    const QPointer<QWidget> dave = dialog.rowFor(dave_);
    ASSERT_TRUE(bob && carol && dave);

    // Changes the server's data behind the dialog's back; the list keeps the old name until the
    // directory is fetched again.
    server_.store().user(carol_)->name = QStringLiteral("Caroline");
    // Refreshes through the same container the dialog was given, so the open dialog receives the
    // new directory.
    await(container_->read(contactProvider).refresh());
    ASSERT_EQ(dialog.listState(), "rows");
    // The replaced row of Carol is destroyed here; before this its pointer could still be set.
    builtRows(dialog);
    EXPECT_TRUE(bob) << "an unchanged row is kept";
    EXPECT_TRUE(dave) << "an unchanged row is kept";
    EXPECT_FALSE(carol) << "the renamed row is built again";
    CheckablePersonRow* caroline = dialog.rowFor(carol_);
    ASSERT_NE(caroline, nullptr);
    EXPECT_EQ(caroline->findChild<ElidedLabel*>()->text(), QStringLiteral("Caroline"));
    EXPECT_TRUE(caroline->isChecked());
    EXPECT_TRUE(ticksFollowTheSelection(dialog));
    // The rebuilt row keeps its place in the ticking order as well as its tick, because the
    // selection goes by id and not by name.
    EXPECT_EQ(dialog.selectedIds(), (QList<qint64>{bob_, carol_}));
    EXPECT_EQ(dialog.countLabel()->text(), QStringLiteral("已选 2 人"));
}

// Saves four pictures: the full list, two ticks, a department search with Dave still ticked and a
// search without matches. Apart from the wait for the rows nothing is asserted, so the pictures
// have to be looked at.
TEST_F(ContactPickerTest, RendersEmptySearchingAndWithSelections) {
    ContactPickerDialog dialog(*container_, {alice_});
    dialog.resize(ContactPickerDialog::kWidth, ContactPickerDialog::kHeight);
    dialog.show();
    ASSERT_TRUE(waitUntil([&] { return dialog.listState() == "rows"; }));
    testing_support::saveScreen(dialog, testing_support::buildPath(QUENLO_SCREENS_DIR),
                                "picker_all");
    dialog.toggleUser(bob_);
    dialog.toggleUser(dave_);
    testing_support::saveScreen(dialog, testing_support::buildPath(QUENLO_SCREENS_DIR),
                                "picker_selected");
    dialog.searchField()->setText(QStringLiteral("Sales"));
    testing_support::saveScreen(dialog, testing_support::buildPath(QUENLO_SCREENS_DIR),
                                "picker_searching");
    dialog.searchField()->setText(QStringLiteral("nobody"));
    testing_support::saveScreen(dialog, testing_support::buildPath(QUENLO_SCREENS_DIR),
                                "picker_empty");
}

}  // namespace
}  // namespace app::testing
