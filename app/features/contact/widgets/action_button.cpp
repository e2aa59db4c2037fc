/*
 * Builds a tappable button that stacks a tinted icon square over a centred text label, with the
 * tap handling left to the TapRow base.
 */
#include "features/contact/widgets/action_button.h"

#include <QLabel>
#include <QVBoxLayout>

#include "core/theme/app_theme.h"
#include "shared/widgets/plain_label.h"

namespace app {

ActionButton::ActionButton(ContactGlyph::Kind icon, const QString& label, QWidget* parent)
    : TapRow(parent), label_(label) {
    setAccessibleName(label);
    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(8, 0, 8, 0);
    l->setSpacing(6);
    auto* square = new QWidget(this);
    square->setObjectName(QStringLiteral("actionSquare"));
    square->setFixedSize(kSquare, kSquare);
    square->setAttribute(Qt::WA_StyledBackground);
    // Mouse events over the square and its icon fall through to the row, which handles the tap.
    square->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The id selector keeps the background and radius off the glyph inside. name() yields #rrggbb,
    // so any alpha in the theme colour is dropped.
    square->setStyleSheet(QStringLiteral("#actionSquare{background:%1;border-radius:12px;}")
                              .arg(QColor::fromRgba(AppTheme::kSelectedBackground).name()));
    auto* sl = new QVBoxLayout(square);
    sl->setContentsMargins(0, 0, 0, 0);
    sl->addWidget(new ContactGlyph(icon, kIconSize, QColor::fromRgba(AppTheme::kPrimary), square),
                  0, Qt::AlignCenter);
    l->addWidget(square, 0, Qt::AlignHCenter);
    auto* text = new PlainLabel(label, this);
    text->setAlignment(Qt::AlignCenter);
    text->setStyleSheet(QStringLiteral("font-size:12px;color:%1;")
                            .arg(QColor::fromRgba(AppTheme::kTextBody).name()));
    l->addWidget(text);
}

}  // namespace app
