/*
 * Builds a fixed-height section header from an arrow and a composed caption. The open state is
 * taken once at construction and picks the arrow, so showing the other state takes a new header.
 */
#include "features/contact/widgets/collapsible_header.h"

#include <QHBoxLayout>
#include <QLabel>

#include "core/i18n/i18n.h"
#include "core/theme/app_theme.h"
#include "features/contact/widgets/contact_glyph.h"
#include "shared/widgets/plain_label.h"

namespace app {

namespace {
constexpr int kArrowSize = 18;
constexpr int kInset = 12;
}  // namespace

CollapsibleHeader::CollapsibleHeader(const QString& title, int count, const QString& unit,
                                     bool expanded, QWidget* parent)
    : TapRow(parent), expanded_(expanded) {
    setObjectName(QStringLiteral("collapsibleHeader"));
    // The accessible name is the bare title, without the count.
    setAccessibleName(title);
    setFixedHeight(kHeight);
    setBackground(QColor::fromRgba(AppTheme::kPageBackground));
    auto* l = new QHBoxLayout(this);
    l->setContentsMargins(kInset, 0, kInset, 0);
    l->setSpacing(6);
    arrow_ =
        new ContactGlyph(expanded ? ContactGlyph::Kind::arrowDown : ContactGlyph::Kind::arrowRight,
                         kArrowSize, QColor::fromRgba(AppTheme::kTextBody), this);
    l->addWidget(arrow_);
    // app::tr is spelled out because plain tr would find QObject::tr inside this class. Title
    // "Design", count 12 and unit "people" read "Design (12 people)".
    label_ =
        new PlainLabel(app::tr(QStringLiteral("contact.sectionHeader"), {title, count, unit}), this);
    label_->setStyleSheet(QStringLiteral("font-size:13px;font-weight:600;color:%1;")
                              .arg(QColor::fromRgba(AppTheme::kTextSecondary).name()));
    l->addWidget(label_, 1);
}

QString CollapsibleHeader::text() const {
    return label_->text();
}

}  // namespace app
