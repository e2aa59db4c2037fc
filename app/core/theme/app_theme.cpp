/*
 * Turns the theme constants into a palette, a style sheet and a default font, and installs them on
 * the application. light() gathers the three into a ThemeData without lasting effect, and apply()
 * installs that value and keeps its text scale. All text sizes pass through scaledPixelSize(),
 * which reads one file-wide scale, so the scale has to be in place before a font or style sheet is
 * built.
 */
#include "core/theme/app_theme.h"

#include <QApplication>

#include "core/theme/theme_style.h"

namespace app {

namespace {

// Read by scaledPixelSize(); light() changes it for the length of a call, apply() for good. It has
// no lock, so both belong on the GUI thread.
double gTextScale = 1.0;

// HexRgb drops the alpha byte: 0xFF2F6BFF becomes "#2f6bff", and a translucent colour would come
// out opaque.
QString hex(QRgb argb) {
    return QColor::fromRgba(argb).name(QColor::HexRgb);
}

QPalette lightPalette() {
    QPalette p;
    const QColor text = AppTheme::color(AppTheme::kTextPrimary);
    p.setColor(QPalette::Window, AppTheme::color(AppTheme::kPageBackground));
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, AppTheme::color(AppTheme::kSurface));
    p.setColor(QPalette::AlternateBase, AppTheme::color(AppTheme::kPageBackground));
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::PlaceholderText, AppTheme::color(AppTheme::kTextTertiary));
    p.setColor(QPalette::Button, AppTheme::color(AppTheme::kSurface));
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::BrightText, Qt::white);
    p.setColor(QPalette::Highlight, AppTheme::color(AppTheme::kPrimary));
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::Link, AppTheme::color(AppTheme::kPrimary));
    p.setColor(QPalette::LinkVisited, AppTheme::color(AppTheme::kPrimary));
    p.setColor(QPalette::ToolTipBase, AppTheme::color(AppTheme::kSurface));
    p.setColor(QPalette::ToolTipText, text);
    p.setColor(QPalette::Light, Qt::white);
    p.setColor(QPalette::Midlight, AppTheme::color(AppTheme::kDivider));
    p.setColor(QPalette::Mid, AppTheme::color(AppTheme::kDivider));
    p.setColor(QPalette::Dark, AppTheme::color(AppTheme::kTextTertiary));
    p.setColor(QPalette::Shadow, AppTheme::color(AppTheme::kTextSecondary));
    // setColor() without a group writes the active, inactive and disabled colours alike, so the
    // disabled text colours have to be set last or they would be overwritten.
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
        p.setColor(QPalette::Disabled, role, AppTheme::color(AppTheme::kTextDisabled));
    }
    return p;
}

QString lightStyleSheet() {
    // Only font sizes follow the text scale; radii, paddings and minimum heights go in unscaled.
    // At scale 1.2 the button text grows from 15 to 18px while the minimum height stays 40px.
    const auto px = [](qreal size) {
        return QString::number(AppTheme::scaledPixelSize(size)) + QStringLiteral("px");
    };
    const QString role = QString::fromLatin1(AppTheme::kRoleProperty);
    // Yields selectors such as QPushButton[themeRole="textButton"]. Qt matches the property when
    // it polishes the widget, so a role set or changed later needs a re-polish to show.
    const auto sel = [&](const char* widget, const char* value) {
        return QStringLiteral("%1[%2=\"%3\"]")
            .arg(QLatin1String(widget), role, QLatin1String(value));
    };
    QString s;
    // Raised buttons are the primary action; text buttons opt out by their role.
    s +=
        QStringLiteral(
            "QPushButton { background-color: %1; color: #ffffff; border: none; border-radius: %2px;"
            " font-size: %3; font-weight: 600; min-height: %4px; padding: 0px %5px; }\n"
            "QPushButton:hover { background-color: %6; }\n"
            "QPushButton:pressed { background-color: %7; }\n"
            "QPushButton:disabled { background-color: %8; color: #ffffff; }\n")
            .arg(hex(AppTheme::kPrimary))
            .arg(AppTheme::kButtonRadius)
            .arg(px(AppTheme::kButtonTextSize))
            .arg(AppTheme::kButtonMinHeight)
            .arg(AppTheme::kButtonPaddingH)
            .arg(hex(AppTheme::kPrimaryHover))
            .arg(hex(AppTheme::kPrimaryPressed))
            .arg(hex(AppTheme::kPrimaryDisabled));
    // The property selector outranks the plain QPushButton rule. What is not restated here, such
    // as font size, radius and minimum height, still comes from that rule, while each state
    // repeats its background because the plain rule would otherwise fill it.
    s +=
        QStringLiteral(
            "%1 { background-color: transparent; color: %2; font-weight: 500; padding: 0px 8px; }\n"
            "%1:hover { background-color: %3; }\n"
            "%1:pressed { background-color: %3; }\n"
            "%1:disabled { background-color: transparent; color: %4; }\n")
            .arg(sel("QPushButton", AppTheme::kRoleTextButton), hex(AppTheme::kPrimary),
                 hex(AppTheme::kSelectedBackground), hex(AppTheme::kTextDisabled));
    // The first arg() call fills %1 and %2 together, and the next fills the lowest marker left,
    // %3. A QWidget selector also matches subclasses, so any widget with the role gets the look.
    s += QStringLiteral("%1 { background-color: %2; border: none; border-radius: %3px; }\n")
             .arg(sel("QWidget", AppTheme::kRoleCard), hex(AppTheme::kCard))
             .arg(AppTheme::kCardRadius);
    s += QStringLiteral("%1 { background-color: %2; color: %3; }\n")
             .arg(sel("QWidget", AppTheme::kRoleTopBar), hex(AppTheme::kSurface),
                  hex(AppTheme::kTextPrimary));
    s += QStringLiteral(
             "%1 { background-color: transparent; color: %2; font-size: %3; font-weight: 600; }\n")
             .arg(sel("QLabel", AppTheme::kRoleTopBarTitle), hex(AppTheme::kTextPrimary),
                  px(AppTheme::kTopBarTitleSize));
    s += QStringLiteral("%1 { background-color: %2; border: none; }\n")
             .arg(sel("QFrame", AppTheme::kRoleDivider), hex(AppTheme::kDivider));
    s += QStringLiteral(
             "QToolTip { background-color: #ffffff; color: %1; border: 1px solid %2; padding: 4px "
             "8px; }\n")
             .arg(hex(AppTheme::kTextPrimary), hex(AppTheme::kDivider));
    return s;
}

}  // namespace

const QStringList& AppTheme::fontFamilies() {
    static const QStringList families{
        QString::fromLatin1(kFontFamily),     QStringLiteral("Noto Sans CJK SC"),
        QStringLiteral("Source Han Sans SC"), QStringLiteral("WenQuanYi Micro Hei"),
        QStringLiteral("PingFang SC"),        QStringLiteral("Noto Sans"),
        QStringLiteral("DejaVu Sans"),
    };
    return families;
}

// Swaps the requested scale in so that font() and lightStyleSheet() measure with it, then puts the
// old one back. With a current scale of 1.0, light(1.5) returns a 21 pixel font (14 * 1.5) and
// leaves textScale() at 1.0.
ThemeData AppTheme::light(double textScale) {
    const double previous = gTextScale;
    // Zero, negative and NaN scales all fail the comparison and fall back to 1.0.
    gTextScale = textScale > 0 ? textScale : 1.0;
    ThemeData theme;
    theme.textScale = gTextScale;
    theme.font = font(14);
    theme.palette = lightPalette();
    theme.styleSheet = lightStyleSheet();
    gTextScale = previous;
    return theme;
}

void AppTheme::apply(QApplication& app, double textScale) {
    const ThemeData theme = light(textScale);
    // Taken from the theme rather than the argument, so the fallback for a scale of zero or less
    // is what gets remembered.
    gTextScale = theme.textScale;
    // The proxy paints text fields (fractional outlines a style sheet cannot draw).
    QApplication::setStyle(new ThemeStyle());
    // Follows setStyle(), which can reset the palette to the style's own colours.
    QApplication::setPalette(theme.palette);
    QApplication::setFont(theme.font);
    app.setStyleSheet(theme.styleSheet);
}

double AppTheme::textScale() {
    return gTextScale;
}

// Rounds to the nearest pixel, so 17 at scale 1.25 is 21.25 and gives 21. The floor of 1 is there
// because QFont rejects a pixel size of zero or less.
int AppTheme::scaledPixelSize(qreal pixelSize) {
    return qMax(1, qRound(pixelSize * gTextScale));
}

// Expects an unscaled size: passing a result of scaledPixelSize() would apply the scale twice,
// turning 14 at 1.5 into 21 and then 32. The returned font is a snapshot that a later apply() does
// not change.
QFont AppTheme::font(qreal pixelSize, QFont::Weight weight) {
    QFont f;
    f.setFamilies(fontFamilies());
    f.setPixelSize(scaledPixelSize(pixelSize));
    f.setWeight(weight);
    f.setStyleStrategy(QFont::PreferAntialias);
    return f;
}

}  // namespace app
