/*
 * Puts a glyph and a text of the same grey side by side, and reads the text back from the label
 * rather than keeping a second copy.
 */
#include "features/meeting/widgets/meeting_list/meeting_info_row.h"

#include <QHBoxLayout>
#include <QLabel>

#include "core/theme/app_theme.h"
#include "shared/widgets/plain_label.h"

namespace app {

MeetingInfoRow::MeetingInfoRow(MeetingTabGlyph::Kind icon, const QString& text, QWidget* parent)
    : QWidget(parent) {
    auto* l = new QHBoxLayout(this);
    // The default margins would indent the line against its neighbours in the card.
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(6);
    const QColor grey = QColor::fromRgba(AppTheme::kTextTertiary);
    auto* glyph = new PlainLabel(this);
    glyph->setPixmap(MeetingTabGlyph::icon(icon, kIconSize, grey).pixmap(kIconSize, kIconSize));
    l->addWidget(glyph);
    text_ = new PlainLabel(text, this);
    text_->setStyleSheet(
        QStringLiteral("font-size:%1px;color:%2;").arg(kFontSize).arg(grey.name()));
    // The stretch gives spare width to the text, so the glyph stays at the left.
    l->addWidget(text_, 1);
}

QString MeetingInfoRow::text() const {
    return text_->text();
}

}  // namespace app
