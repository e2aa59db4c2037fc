/*
 * Checks how an avatar picks its initial, colour and corner shape, and when a loaded picture takes
 * the place of that placeholder. The first three tests call static functions and need no widget.
 * The others load from the fixture's local image server and render the widget into an image to
 * read single pixels. Loading is asynchronous, so they wait on showsImage() or on the server's
 * request count before they judge the result.
 */
#include "shared/widgets/avatar_widget.h"

#include <gtest/gtest.h>

#include <QStandardPaths>

#include "shared/widgets/image_cache.h"
#include "tests/support/await.h"
#include "tests/unit/app_widgets/image_server.h"

namespace app {
namespace {

using namespace std::chrono_literals;
using testing_support::waitUntil;

// Trimming comes first, so a name made of spaces ends as "?" just like an empty one. The first
// character is a whole code point: the emoji takes two UTF-16 units, and cutting after one would
// leave half a pair.
TEST(AvatarInitialTest, TrimmedFirstCharacterInUpperCase) {
    const struct {
        QString name;
        QString initial;
    } cases[] = {
        {QStringLiteral("alice"), QStringLiteral("A")},
        {QStringLiteral("   alice"), QStringLiteral("A")},
        {QStringLiteral("\tbob  "), QStringLiteral("B")},
        {QString(), QStringLiteral("?")},
        {QStringLiteral("   "), QStringLiteral("?")},
        {QStringLiteral("张三"), QStringLiteral("张")},
        {QStringLiteral("émile"), QStringLiteral("É")},
        {QStringLiteral("7up"), QStringLiteral("7")},
        {QString::fromUcs4(U"\U0001F600 smile"),
         QString::fromUcs4(U"\U0001F600")},  // both halves of the pair
    };
    for (const auto& c : cases) {
        EXPECT_EQ(AvatarWidget::initialOf(c.name), c.initial) << c.name.toStdString();
    }
}

// The sum is taken modulo 8: 97 gives 1, 195 gives 3, 129 gives 1 and 104 gives 0. The name is not
// trimmed here, unlike for the initial.
TEST(AvatarColourTest, SumOfCodeUnitsModuloEightPicksThePaletteEntry) {
    const struct {
        QString name;
        int index;
    } cases[] = {
        {QStringLiteral("a"), 1},   // 97
        {QStringLiteral("ab"), 3},  // 97 + 98 = 195
        {QStringLiteral("ba"), 3},  // the order does not matter
        {QString(), 0},
        {QStringLiteral(" a"), 1},  // 32 + 97 = 129: the untrimmed name counts
        {QStringLiteral("张三"), (0x5F20 + 0x4E09) % 8},
        {QStringLiteral("h"), 0},  // 104
    };
    for (const auto& c : cases) {
        EXPECT_EQ(AvatarWidget::colorIndexOf(c.name), c.index) << c.name.toStdString();
    }
    EXPECT_EQ(AvatarWidget::backgroundColorOf(QStringLiteral("a")), QColor(0x1E40AF));
    EXPECT_EQ(AvatarWidget::backgroundColorOf(QStringLiteral("h")), QColor(0x2563EB));
}

// A circle's radius is half the avatar's size, so 72 gives 36. The rounded shape has 12 at either
// size.
TEST(AvatarShapeTest, CornerRadiusByShape) {
    EXPECT_EQ(AvatarWidget::cornerRadius(AvatarShape::circle, 72), 36);
    EXPECT_EQ(AvatarWidget::cornerRadius(AvatarShape::circle, 36), 18);
    EXPECT_EQ(AvatarWidget::cornerRadius(AvatarShape::rounded, 52), 12);
    EXPECT_EQ(AvatarWidget::cornerRadius(AvatarShape::rounded, 96), 12);
}

class AvatarWidgetTest : public ::testing::Test {
protected:
    // Test mode sends QStandardPaths to separate locations, so files stored through it stay out of
    // the user's real folders.
    static void SetUpTestSuite() { QStandardPaths::setTestModeEnabled(true); }

    // Draws without the window background. Pixels the avatar does not paint stay transparent,
    // which the corner checks need.
    static QImage render(AvatarWidget& avatar) {
        QImage image(avatar.size(), QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        avatar.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        return image;
    }

    testing::ImageServer server;
};

TEST_F(AvatarWidgetTest, WithoutAPictureThePlaceholderIsPainted) {
    // A missing URL and an empty one have to behave alike.
    for (const std::optional<QString>& url :
         {std::optional<QString>(), std::optional<QString>(QString())}) {
        AvatarWidget avatar(QStringLiteral("a"), url, 40);
        EXPECT_EQ(avatar.size(), QSize(40, 40));
        EXPECT_FALSE(avatar.showsImage());
        const QImage image = render(avatar);
        // This pixel lies at half height, 14 from the centre and so inside the radius of 20, but
        // far enough left to miss the initial.
        EXPECT_EQ(QColor(image.pixel(6, 20)), QColor(0x1E40AF));
        EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0);  // a circle leaves the corners clear
    }
    AvatarWidget rounded(QStringLiteral("a"), std::nullopt, 40, AvatarShape::rounded);
    const QImage image = render(rounded);
    EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0);
    EXPECT_EQ(QColor(image.pixel(6, 6)), QColor(0x1E40AF));  // inside a 12 radius, outside a 20 one
}

TEST_F(AvatarWidgetTest, APictureReplacesThePlaceholderOnceLoaded) {
    AvatarWidget avatar(QStringLiteral("a"), server.url("/red.png"), 40, AvatarShape::rounded);
    ASSERT_TRUE(waitUntil([&] { return avatar.showsImage(); }, 5s));
    const QImage image = render(avatar);
    EXPECT_EQ(QColor(image.pixel(20, 20)), QColor(Qt::red));
    EXPECT_EQ(QColor(image.pixel(1, 20)), QColor(Qt::red));  // scaled to cover the whole square

    // A second avatar of the same picture shows it at once, from memory.
    AvatarWidget again(QStringLiteral("b"), server.url("/red.png"), 20);
    // No wait comes before this check: the picture must be there when the constructor returns,
    // even at another size.
    EXPECT_TRUE(again.showsImage());
}

TEST_F(AvatarWidgetTest, AFailingPictureKeepsThePlaceholder) {
    for (const char* path : {"/missing.png", "/broken.png"}) {
        AvatarWidget avatar(QStringLiteral("ab"), server.url(path), 40);
        const int before = server.requests();
        ASSERT_TRUE(waitUntil([&] { return server.requests() > before; }, 5s)) << path;
        // The server counts the request before its answer has been handled, so the failure gets a
        // moment to arrive.
        QTest::qWait(50);
        EXPECT_FALSE(avatar.showsImage()) << path;
        // "ab" adds up to 195, which gives palette entry 3.
        EXPECT_EQ(QColor(render(avatar).pixel(6, 20)), QColor(AvatarWidget::kPalette[3])) << path;
    }
}

TEST_F(AvatarWidgetTest, ALateAnswerForAnOldUrlIsIgnored) {
    AvatarWidget avatar(QStringLiteral("a"), server.url("/blue.png"), 40);
    avatar.setUrl(std::nullopt);
    // Gives the answer for the dropped URL time to come in. If it were accepted, the picture would
    // appear although the avatar has no URL any more.
    QTest::qWait(200);
    EXPECT_FALSE(avatar.showsImage());

    avatar.setUrl(server.url("/red.png"));
    ASSERT_TRUE(waitUntil([&] { return avatar.showsImage(); }, 5s));
    EXPECT_EQ(QColor(render(avatar).pixel(20, 20)), QColor(Qt::red));
}

TEST_F(AvatarWidgetTest, DestroyedWhileLoadingIsSafe) {
    {
        // The query makes this a URL no other test loads, so memory cannot answer it and a request
        // has to go out.
        AvatarWidget avatar(QStringLiteral("a"), server.url("/blue.png") + QStringLiteral("?gone"),
                            40);
    }
    const int before = server.requests();
    // The request went out, so the widget was gone while its answer was on the way.
    ASSERT_TRUE(waitUntil([&] { return server.requests() > before; }, 2s));
    // The answer arrives in this time, and a callback that still used the destroyed widget would
    // fail here.
    QTest::qWait(50);
}

}  // namespace
}  // namespace app
