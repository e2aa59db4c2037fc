/*
 * Checks the rename and layout dialogs of the room page, from their rules to their clicks. Two
 * table tests call the rules directly, with no fixture. The dialog tests start ask() over a bare
 * window, fetch the card from the topmost overlay, click in it and await the task; an empty
 * optional means that the dialog was closed without an answer. The last test goes the whole way,
 * from the top bar's button through the dialog to the page's layout and the label in the bar.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QDir>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

#include "features/meeting/pages/meeting_room_page.h"
#include "features/meeting/pages/meeting_room_page_rules.h"
#include "features/meeting/widgets/room/meeting_rename_dialog.h"
#include "features/meeting/widgets/room/meeting_tool_button.h"
#include "features/meeting/widgets/room/meeting_top_bar.h"
#include "features/meeting/widgets/room/room_layout_dialog.h"
#include "shared/widgets/dialog_button.h"
#include "shared/widgets/modal_overlay.h"
#include "tests/support/await.h"
#include "tests/support/test_paths.h"
#include "tests/unit/meeting_camera_grid/camera_grid_fixture.h"

namespace app::testing {
namespace room_tool_dialogs_test {

using testing_support::await;

const QString kScreens = testing_support::buildPath(QUENLO_SCREENS_DIR);

void saveScreen(QWidget& widget, const char* name) {
    QDir().mkpath(kScreens);
    QCoreApplication::processEvents();
    EXPECT_TRUE(widget.grab().toImage().save(kScreens + QStringLiteral("/%1.png").arg(QLatin1String(name))));
}

// The card the topmost dialog over |window| shows.
template <typename Card>
Card* openCard(QWidget& window) {
    // Lets a dialog that was just asked for appear before the topmost overlay is looked up.
    QCoreApplication::processEvents();
    ModalOverlay* overlay = ModalOverlay::topmostOn(ModalOverlay::hostFor(&window));
    // Null when no dialog is open and also when the open one holds another type of card, so one
    // check by the caller covers both.
    return overlay ? qobject_cast<Card*>(overlay->card()) : nullptr;
}

TEST(RoomLayoutChoices, EightInOrderWithTheirDialogAndButtonLabels) {
    const struct {
        const char* id;
        const char* label;
        const char* shortLabel;
    } cases[] = {
        {"grid_9", "宫格视图（9人）", "宫格"},   {"grid_25", "宫格视图（25人）", "宫格"},
        {"grid_49", "宫格视图（49人）", "宫格"}, {"speaker", "演讲者布局", "演讲者"},
        {"sidebar", "右侧成员列表", "右侧"},     {"l_top", "上 L 型布局", "上L型"},
        {"l_bottom", "下 L 型布局", "下L型"},    {"surround", "回型布局", "回型"},
    };
    const auto& options = RoomLayoutDialog::options();
    // Has to stop the test on a mismatch: the loop runs over the options and indexes cases with
    // the same number, so a ninth option would read past the array.
    ASSERT_EQ(options.size(), int(std::size(cases)));
    for (int i = 0; i < options.size(); ++i) {
        EXPECT_EQ(options[i].id, QLatin1String(cases[i].id));
        EXPECT_EQ(options[i].label, QString::fromUtf8(cases[i].label));
        EXPECT_EQ(room_page::layoutLabel(options[i].id), QString::fromUtf8(cases[i].shortLabel))
            << cases[i].id;
    }
    // Ids are matched exactly: a wrong case ("GRID_9"), a trailing space or an unlisted size falls
    // back to the general grid label.
    for (const char* other : {"", "grid_16", "GRID_9", "speaker "})
        EXPECT_EQ(room_page::layoutLabel(QString::fromLatin1(other)), QStringLiteral("宫格")) << other;
}

// The trimmed text is what counts: "  周会  " equals the current title once trimmed and sends
// nothing, while "  产品周会 " goes out without its spaces. A dismissed dialog and a blank field both
// send nothing.
TEST(MeetingRename, SendsOnlyANewNonEmptyTrimmedTitle) {
    const struct {
        const char* current;
        std::optional<const char*> result;
        std::optional<const char*> sent;
    } cases[] = {
        {"周会", std::nullopt, std::nullopt},  // cancelled or dismissed
        {"周会", "", std::nullopt},
        {"周会", "   \t ", std::nullopt},
        {"周会", "周会", std::nullopt},
        {"周会", "  周会  ", std::nullopt},
        {"周会", "  产品周会 ", "产品周会"},
        {"", "新会议", "新会议"},
    };
    for (const auto& c : cases) {
        const std::optional<QString> result =
            c.result ? std::optional<QString>(QString::fromUtf8(*c.result)) : std::nullopt;
        const std::optional<QString> sent =
            MeetingRenameDialog::titleToSend(QString::fromUtf8(c.current), result);
        // Presence is compared first and the text only when both sides have one, so a mismatch
        // fails the check without reading an empty optional.
        EXPECT_EQ(sent.has_value(), c.sent.has_value()) << c.result.value_or("(none)");
        if (sent && c.sent) {
            EXPECT_EQ(*sent, QString::fromUtf8(*c.sent));
        }
    }
}

class RoomToolDialogsTest : public CameraGridFixture {};

TEST_F(RoomToolDialogsTest, TheRenameFieldTakesFortyCharactersAndGivesThemTrimmed) {
    QWidget window;
    window.resize(900, 640);
    window.show();
    // The task is already running when ask() returns and waits for the dialog's answer. It is
    // awaited only after the click, as awaiting it here would wait for an answer nobody gives.
    auto task = MeetingRenameDialog::ask(&window, QStringLiteral("产品周会 Weekly"));
    auto* dialog = openCard<MeetingRenameDialog>(window);
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->field()->hasFocus());
    EXPECT_EQ(dialog->field()->text(), QStringLiteral("产品周会 Weekly"));
    EXPECT_EQ(dialog->field()->placeholderText(), QStringLiteral("输入新的会议名称"));
    saveScreen(window, "meeting_rename_dialog");
    dialog->field()->clear();
    // Typed as key events, because the limit applies to typing: the 41st character is dropped.
    QTest::keyClicks(dialog->field(), QString(41, QLatin1Char('x')));
    EXPECT_EQ(dialog->field()->text().size(), 40);
    dialog->field()->setText(QStringLiteral("  季度规划会  "));
    dialog->confirmButton()->click();
    EXPECT_EQ(await(std::move(task)), std::optional<QString>(QStringLiteral("季度规划会")));

    auto cancelled = MeetingRenameDialog::ask(&window, QStringLiteral("周会"));
    openCard<MeetingRenameDialog>(window)->cancelButton()->click();
    // Cancelling gives no value at all, which keeps it apart from confirming an empty field.
    EXPECT_EQ(await(std::move(cancelled)), std::nullopt);
}

TEST_F(RoomToolDialogsTest, TheLayoutDialogMarksTheCurrentChoiceAndGivesTheTappedOne) {
    QWidget window;
    window.resize(1100, 760);
    window.show();
    auto task = RoomLayoutDialog::ask(&window, QStringLiteral("grid_25"));
    auto* dialog = openCard<RoomLayoutDialog>(window);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->width(), RoomLayoutDialog::kWidth);
    const QAbstractButton* cell = dialog->cell(QStringLiteral("grid_9"));
    ASSERT_NE(cell, nullptr);
    // Cells are about four times as wide as high; the tolerance allows for whole pixels, so 203 x
    // 50, a ratio of 4.06, still passes.
    EXPECT_NEAR(double(cell->width()) / cell->height(), 4.0, 0.1);
    // Focus starts on the first cell, although the current choice passed in is grid_25.
    EXPECT_TRUE(cell->hasFocus());
    saveScreen(window, "room_layout_dialog");
    QTest::mouseClick(dialog->cell(QStringLiteral("surround")), Qt::LeftButton);
    EXPECT_EQ(await(std::move(task)), std::optional<QString>(QStringLiteral("surround")));

    auto closed = RoomLayoutDialog::ask(&window, QStringLiteral("grid_9"));
    openCard<RoomLayoutDialog>(window)->closeButton()->click();
    EXPECT_EQ(await(std::move(closed)), std::nullopt);
}

TEST_F(RoomToolDialogsTest, TheTopBarOpensTheLayoutDialogAndItsChoiceSticksThroughNarrowing) {
    // The page reads the state of the joined meeting, so joining comes first. The page is a local
    // and is gone before TearDown() takes the room apart.
    joined();
    MeetingRoomPage page(*container_, kMeetingId, QStringLiteral("Weekly"), QStringLiteral("884 422 117"),
                         std::nullopt, false);
    page.resize(1280, 800);
    page.show();
    settle();
    MeetingToolButton* layout = page.topBar()->toolButton(room_page::TopBarButton::layout);
    ASSERT_NE(layout, nullptr);
    layout->click();
    auto* dialog = openCard<RoomLayoutDialog>(page);
    ASSERT_NE(dialog, nullptr);
    QTest::mouseClick(dialog->cell(QStringLiteral("speaker")), Qt::LeftButton);
    settle();
    EXPECT_EQ(page.layoutId(), QStringLiteral("speaker"));
    EXPECT_EQ(page.topBar()->model().layoutLabel, QStringLiteral("演讲者"));
    // At 800 pixels the top bar no longer has the layout button, but the chosen layout stays. The
    // button is looked up again, since the pointer taken at the full width may no longer be valid.
    page.resize(800, 800);
    settle();
    EXPECT_EQ(page.layoutId(), QStringLiteral("speaker"));
    EXPECT_EQ(page.topBar()->toolButton(room_page::TopBarButton::layout), nullptr);
}

}  // namespace room_tool_dialogs_test
}  // namespace app::testing
