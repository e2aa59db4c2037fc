/*
 * Makes the two button styles that the meeting cards and rows share. Each call returns a new
 * button that belongs to the given parent; the caller adds it to a layout, names it and connects
 * its click.
 */
#include "features/meeting/widgets/meeting_list/meeting_buttons.h"

#include <QPushButton>

#include "core/theme/app_theme.h"

namespace app::meeting_buttons {

namespace {
// Gives the "#rrggbb" form for a style sheet; alpha is not carried over.
QString colour(QRgb rgb) {
    return QColor::fromRgba(rgb).name();
}
}  // namespace

QPushButton* filled(const QString& text, QWidget* parent) {
    auto* b = new QPushButton(text, parent);
    b->setCursor(Qt::PointingHandCursor);
    b->setMinimumSize(kMinWidth, kHeight);
    // The pressed rule has to follow the hover rule: under the mouse both apply, and of equally
    // specific rules the later one wins.
    b->setStyleSheet(QStringLiteral("QPushButton{background:%1;color:white;border:none;"
                                    "border-radius:6px;padding:0 14px;font-size:13px;}"
                                    "QPushButton:hover{background:%2;}"
                                    "QPushButton:pressed{background:%3;}"
                                    "QPushButton:disabled{background:%4;}")
                         .arg(colour(AppTheme::kPrimary), colour(AppTheme::kPrimaryHover),
                              colour(AppTheme::kPrimaryPressed), colour(AppTheme::kPrimaryDisabled)));
    return b;
}

QPushButton* outlined(const QString& text, QWidget* parent, bool accent,
                      std::optional<MeetingTabGlyph::Kind> icon) {
    auto* b = new QPushButton(text, parent);
    b->setCursor(Qt::PointingHandCursor);
    b->setMinimumSize(kMinWidth, kHeight);
    // Without the accent the text is in the primary text colour and the border in the divider
    // colour.
    const QRgb ink = accent ? AppTheme::kPrimary : AppTheme::kTextPrimary;
    const QRgb edge = accent ? AppTheme::kPrimary : AppTheme::kDivider;
    if (icon) {
        // The glyph is drawn in the text's ink, so the two match.
        b->setIcon(MeetingTabGlyph::icon(*icon, kIconSize, QColor::fromRgba(ink)));
        b->setIconSize(QSize(kIconSize, kIconSize));
    }
    b->setStyleSheet(QStringLiteral("QPushButton{background:white;color:%1;border:1px solid %2;"
                                    "border-radius:6px;padding:0 12px;font-size:13px;}"
                                    "QPushButton:hover{background:%3;}")
                         .arg(colour(ink), colour(edge), colour(AppTheme::kPressedFill)));
    return b;
}

}  // namespace app::meeting_buttons
