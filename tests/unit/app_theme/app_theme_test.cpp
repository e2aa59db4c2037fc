/*
 * Checks the theme by its effects: palette colours, font sizes under a text scale, and single
 * pixels of widgets rendered into an image. Theme and scale belong to the shared application and
 * outlast a call, so the fixture applies the theme before each test and resets it afterwards.
 * Tests that read pixels polish or show the widget first, because the style sheet has to be in
 * effect by then. The page transition needs no application state and is tested outside the
 * fixture.
 */
#include "core/theme/app_theme.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTest>

#include "tests/support/await.h"
#include "tests/support/missing_service.h"

namespace app {
namespace {

// The theme installed on the test application for each test, and taken off afterwards.
class ThemeTest : public ::testing::Test {
protected:
    void SetUp() override { AppTheme::apply(*qApp); }
    // Applying at 1.0 undoes a scale that a test may have left behind. That installs the theme
    // again, so the style sheet is cleared once more after it.
    void TearDown() override {
        qApp->setStyleSheet(QString());
        AppTheme::apply(*qApp, 1.0);
        qApp->setStyleSheet(QString());
    }

    // |widget| painted on white at its size.
    static QImage render(QWidget& widget) {
        QImage image(widget.size(), QImage::Format_ARGB32);
        // Whatever the widget does not paint stays white, which the text button test relies on.
        image.fill(Qt::white);
        widget.render(&image);
        return image;
    }

    // How far blue exceeds red: 255 - 47 = 208 for the brand blue 0x2F6BFF, but only 244 - 239 = 5
    // for the field fill 0xEFF1F4.
    static int blueness(QRgb c) { return qBlue(c) - qRed(c); }
};

TEST_F(ThemeTest, PaletteCarriesTheBrandAndPageColours) {
    const QPalette p = QApplication::palette();
    EXPECT_EQ(p.color(QPalette::Window), QColor(0xF5F6F8));
    EXPECT_EQ(p.color(QPalette::Highlight), QColor(0x2F6BFF));
    EXPECT_EQ(p.color(QPalette::Base), QColor(Qt::white));
    EXPECT_EQ(p.color(QPalette::WindowText), QColor(0x1A1A1A));
}

TEST_F(ThemeTest, LightIsTheSameOnEveryCallAndLeavesTheScaleAlone) {
    const ThemeData a = AppTheme::light();
    const ThemeData b = AppTheme::light();
    EXPECT_EQ(a.styleSheet, b.styleSheet);
    EXPECT_EQ(a.palette, b.palette);
    EXPECT_EQ(a.font, b.font);
    // Building theme data for another scale must not change the scale in force, which is still the
    // one set by apply.
    const ThemeData scaled = AppTheme::light(2.0);
    EXPECT_NE(scaled.styleSheet, a.styleSheet);
    EXPECT_EQ(AppTheme::textScale(), 1.0);
}

TEST_F(ThemeTest, FontsFollowTheTextScale) {
    EXPECT_EQ(AppTheme::font(15).pixelSize(), 15);
    // Pixel sizes are whole numbers, so 12.5 is rounded up to 13. In the same way 15 * 1.25 =
    // 18.75 appears as 19px in the style sheet below.
    EXPECT_EQ(AppTheme::font(12.5, QFont::Medium).pixelSize(), 13);
    EXPECT_EQ(AppTheme::font(12, QFont::DemiBold).weight(), QFont::DemiBold);
    AppTheme::apply(*qApp, 1.25);
    EXPECT_EQ(AppTheme::font(16).pixelSize(), 20);
    EXPECT_TRUE(
        AppTheme::light(1.25).styleSheet.contains(QStringLiteral("font-size: 19px")));  // 15 * 1.25
    AppTheme::apply(*qApp, 0);  // not a scale: back to 1
    EXPECT_EQ(AppTheme::font(16).pixelSize(), 16);
}

TEST_F(ThemeTest, ChineseTextFindsACjkFontWhereTheFirstFamilyIsMissing) {
    const QStringList installed = QFontDatabase::families();
    // The two families named in the lambda have no Chinese glyphs, so finding only those installed
    // does not count as having a CJK font.
    const bool anyCjk = std::any_of(
        AppTheme::fontFamilies().begin(), AppTheme::fontFamilies().end(), [&](const QString& f) {
            return f != u"Noto Sans" && f != u"DejaVu Sans" && installed.contains(f);
        });
    if (!anyCjk) QUENLO_MISSING("a CJK font (fonts-noto-cjk)");
    const QFont font = AppTheme::font(14);
    // families() gives the names that were asked for, not the font that was matched, so this holds
    // even where that family is not installed. The glyph checks below then show that a later
    // family steps in.
    EXPECT_EQ(font.families().first(), QStringLiteral("Microsoft YaHei"));
    const QFontMetrics metrics(font);
    EXPECT_TRUE(metrics.inFontUcs4(U'张'));
    EXPECT_TRUE(metrics.inFontUcs4(U'A'));
}

TEST_F(ThemeTest, RaisedButtonsAreBrandBlueAndTextButtonsAreNot) {
    QPushButton raised(QStringLiteral("OK"));
    raised.resize(120, 40);
    raised.ensurePolished();
    // Half-way down the 40 pixel height and near the left edge, so it hits the fill and neither a
    // corner nor the centred label.
    EXPECT_EQ(QColor(render(raised).pixel(6, 20)), QColor(0x2F6BFF));
    EXPECT_EQ(raised.font().pixelSize(), AppTheme::kButtonTextSize);

    QPushButton text(QStringLiteral("More"));
    text.setProperty(AppTheme::kRoleProperty, QString::fromLatin1(AppTheme::kRoleTextButton));
    text.resize(120, 40);
    text.ensurePolished();
    // White is the colour of the prepared image, so this shows that a text button paints no fill
    // of its own.
    EXPECT_EQ(QColor(render(text).pixel(6, 20)), QColor(Qt::white));
}

// Text fields: fill everywhere, a 1-wide grey outline when enabled, the brand outline at 1.5 when
// focused (so the second pixel from the edge is half blue), no outline when disabled.
TEST_F(ThemeTest, TextFieldOutlineFollowsFocusAndEnabledState) {
    QWidget window;
    window.resize(300, 120);
    auto* field = new QLineEdit(&window);
    field->setGeometry(10, 10, 240, 40);
    auto* other = new QLineEdit(&window);
    other->setGeometry(10, 60, 240, 40);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const int midY = 20;

    // Focus is parked on the second field, because the window may give it to the first one when it
    // is activated.
    other->setFocus();
    ASSERT_TRUE(testing_support::waitUntil([&] { return other->hasFocus(); }));
    QImage idle = render(*field);
    // Reading inwards from the left edge at mid height: pixel 0 is the grey outline, pixel 1 is
    // already the fill, and pixel 120 is the fill in the middle of the field.
    EXPECT_EQ(QColor(idle.pixel(0, midY)), QColor(0xE5E6EB));
    EXPECT_EQ(QColor(idle.pixel(1, midY)), QColor(0xEFF1F4));
    EXPECT_EQ(QColor(idle.pixel(120, midY)), QColor(0xEFF1F4));

    field->setFocus();
    ASSERT_TRUE(testing_support::waitUntil([&] { return field->hasFocus(); }));
    QImage focused = render(*field);
    EXPECT_EQ(QColor(focused.pixel(0, midY)), QColor(0x2F6BFF));
    const QRgb second = focused.pixel(1, midY);
    // An even mix of brand blue (208) and fill (5) has a blueness of about 106. The two bounds
    // accept 21 to 187, which rules out both pure colours and leaves room for differences in
    // antialiasing.
    EXPECT_GT(blueness(second), 20) << QColor(second).name().toStdString();
    EXPECT_LT(blueness(second), blueness(0xFF2F6BFF) - 20) << QColor(second).name().toStdString();
    EXPECT_EQ(QColor(focused.pixel(2, midY)), QColor(0xEFF1F4));

    // Disabled straight from the focused state, so the blue outline has to give way to plain fill
    // right up to the edge.
    field->setEnabled(false);
    QImage disabled = render(*field);
    EXPECT_EQ(QColor(disabled.pixel(0, midY)), QColor(0xEFF1F4));
}

TEST_F(ThemeTest, TextFieldsLeaveRoomAroundTheText) {
    QLineEdit field;
    // The field is never shown, so the style sheet has to be applied by hand before its size hint
    // means anything.
    field.ensurePolished();
    EXPECT_GE(field.sizeHint().height(), AppTheme::kFieldMinHeight);
    field.resize(200, 40);
    QStyleOptionFrame option;
    // Copies the widget's current rectangle and state into the option, so it has to follow the
    // resize.
    option.initFrom(&field);
    option.lineWidth = 1;
    const QRect contents =
        field.style()->subElementRect(QStyle::SE_LineEditContents, &option, &field);
    // Allows the style to place the contents up to 4 pixels further left than the theme's padding.
    EXPECT_GE(contents.left(), AppTheme::kFieldPaddingH - 4);
}

TEST(ThemeTransitionTest, PagesChangeAtOnce) {
    const engine::Transition t = AppTheme::pageTransition();
    EXPECT_FALSE(t.fadesIn());
    EXPECT_FALSE(t.fadesOut());
}

}  // namespace
}  // namespace app
