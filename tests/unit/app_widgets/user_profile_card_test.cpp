/*
 * Checks the profile card's text helpers on their own, then opens the card over a real window and
 * closes it by mouse. In the dialog tests, show() returns a task that stays pending while the card
 * is open, so each test holds the task, clicks to close and then awaits it. Awaiting before the
 * click would wait for a close that nothing triggers.
 */
#include "shared/widgets/user_profile_card.h"

#include <gtest/gtest.h>

#include <QTest>

#include "core/i18n/i18n.h"
#include "core/theme/app_theme.h"
#include "shared/widgets/avatar_widget.h"
#include "shared/widgets/close_button.h"
#include "shared/widgets/elided_label.h"
#include "shared/widgets/modal_overlay.h"
#include "tests/support/await.h"

namespace app {
namespace {

using testing_support::await;
using testing_support::waitUntil;

TEST(UserProfileCardTest, DetailLineJoinsWhatIsPresent) {
    // An absent value and an empty string must give the same result: the separator appears only
    // when both parts have text.
    const std::optional<QString> none;
    const struct {
        std::optional<QString> dept, role;
        QString line;
    } cases[] = {
        {QStringLiteral("研发部"), QStringLiteral("工程师"), QStringLiteral("研发部 · 工程师")},
        {none, QStringLiteral("Manager"), QStringLiteral("Manager")},
        {QStringLiteral("Sales"), none, QStringLiteral("Sales")},
        {QString(), QStringLiteral("Manager"), QStringLiteral("Manager")},
        {QStringLiteral("Sales"), QString(), QStringLiteral("Sales")},
        {none, none, QString()},
        {QString(), QString(), QString()},
    };
    for (const auto& c : cases) EXPECT_EQ(UserProfileCard::detailLine(c.dept, c.role), c.line);
}

TEST(UserProfileCardTest, EmptyNameShowsTheUnknownUserText) {
    EXPECT_EQ(UserProfileCard::displayName(QString()),
              app::tr(QStringLiteral("meeting.unknownUser")));
    EXPECT_EQ(UserProfileCard::displayName(QStringLiteral("李雷")), QStringLiteral("李雷"));
}

class UserProfileCardDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        window.resize(760, 520);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }

    QCoro::Task<void> open() {
        auto task = UserProfileCard::show(&window, QStringLiteral("李雷"), std::nullopt,
                                          QStringLiteral("研发部"), QStringLiteral("工程师"));
        // The card need not exist as soon as show() returns, so this waits for it. The check is an
        // EXPECT because a fatal ASSERT cannot be used in a function that returns a value.
        EXPECT_TRUE(waitUntil([&] { return card() != nullptr; }));
        return task;
    }
    UserProfileCard* card() const {
        // The card is looked up anew on each call, so the result turns null once the overlay is
        // gone, which the closing checks wait for.
        ModalOverlay* o = ModalOverlay::topmostOn(&window);
        return o ? o->findChild<UserProfileCard*>() : nullptr;
    }

    QWidget window;
};

TEST_F(UserProfileCardDialogTest, ShowsAvatarNameAndDetail) {
    auto task = open();
    UserProfileCard* c = card();
    EXPECT_EQ(c->width(), UserProfileCard::kWidth);
    EXPECT_EQ(c->avatar()->avatarSize(), UserProfileCard::kAvatarSize);
    EXPECT_EQ(c->avatar()->shape(), AvatarShape::circle);
    EXPECT_EQ(c->nameLabel()->text(), QStringLiteral("李雷"));
    EXPECT_EQ(c->detailLabel()->text(), QStringLiteral("研发部 · 工程师"));
    // The close button sits at the top right.
    EXPECT_GT(c->closeButton()->geometry().left(), c->width() / 2);
    EXPECT_LT(c->closeButton()->geometry().top(), c->avatar()->geometry().top());
    QTest::mouseClick(c->closeButton(), Qt::LeftButton);
    await(std::move(task));
    // The task may finish before the widgets are removed, so their disappearance is waited for
    // separately.
    EXPECT_TRUE(waitUntil([&] { return card() == nullptr; }));
}

TEST_F(UserProfileCardDialogTest, ATapBesideTheCardClosesIt) {
    auto task = open();
    // The click goes to the overlay itself, near its top left corner and away from the card.
    QTest::mouseClick(ModalOverlay::topmostOn(&window), Qt::LeftButton, {}, QPoint(3, 3));
    await(std::move(task));
    EXPECT_TRUE(waitUntil([&] { return card() == nullptr; }));
}

TEST_F(UserProfileCardDialogTest, ALongNameIsElidedOnOneLine) {
    auto task = UserProfileCard::show(&window, QString(60, QChar(u'长')));
    ASSERT_TRUE(waitUntil([&] { return card() != nullptr; }));
    const QString shown = card()->nameLabel()->shownText();
    EXPECT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();
    // The label must be exactly one line of the name's font high; a wrapped name would make it
    // taller.
    EXPECT_EQ(card()->nameLabel()->height(),
              QFontMetrics(AppTheme::font(UserProfileCard::kNameSize)).height());
    QTest::mouseClick(card()->closeButton(), Qt::LeftButton);
    await(std::move(task));
}

}  // namespace
}  // namespace app
