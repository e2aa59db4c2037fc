/*
 * Holds either a given page or a painted placeholder, decided once in the constructor. A page
 * fills the layout and has its close signal passed on; the placeholder has a real label for the
 * hint, while paintEvent() draws the icon in space reserved above it.
 */
#include "features/profile/widgets/profile_right_panel.h"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "core/i18n/i18n.h"
#include "core/theme/app_theme.h"
#include "features/profile/widgets/sheet_glyph.h"
#include "shared/widgets/plain_label.h"

namespace app {

namespace {
constexpr int kHintSize = 14;
constexpr int kHintGap = 16;
}  // namespace

ProfileRightPanel::ProfileRightPanel(QWidget* child, QWidget* parent)
    : QWidget(parent), child_(child) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (child) {
        setObjectName(QStringLiteral("profileRightPanel"));
        child->setParent(this);
        layout->addWidget(child);
        // Looked up by name because the child is a plain QWidget; one without this signal is
        // accepted and simply not connected.
        if (child->metaObject()->indexOfSignal("closeRequested()") >= 0)
            connect(child, SIGNAL(closeRequested()), this, SIGNAL(closeRequested()));
        return;
    }
    setObjectName(QStringLiteral("profileRightPlaceholder"));
    layout->addStretch();
    // Reserves 64 + 16 = 80 px, so that the icon and hint are centred together between the two
    // stretches.
    layout->addSpacing(kPlaceholderIconSize + kHintGap);
    hint_ = new PlainLabel(this);
    hint_->setObjectName(QStringLiteral("settingsSelectHint"));
    hint_->setAlignment(Qt::AlignCenter);
    hint_->setFont(AppTheme::font(kHintSize));
    hint_->setStyleSheet(
        QStringLiteral("color: %1;").arg(AppTheme::color(AppTheme::kTextTertiary).name()));
    layout->addWidget(hint_);
    layout->addStretch();
    retranslate();
}

void ProfileRightPanel::retranslate() {
    if (hint_) hint_->setText(app::tr(QStringLiteral("settings.selectHint")));
}

void ProfileRightPanel::paintEvent(QPaintEvent*) {
    // child_ is a QPointer, so this also becomes a placeholder once the child is deleted; hint_ is
    // null then, and only the background is painted.
    if (!isPlaceholder()) return;
    QPainter painter(this);
    painter.fillRect(rect(), AppTheme::color(kPlaceholderBackground));
    if (!hint_) return;
    // Follows the label's position: with its top at 300, the icon starts at 300 - 16 - 64 = 220.
    const QRectF icon((width() - kPlaceholderIconSize) / 2.0,
                      hint_->geometry().top() - kHintGap - kPlaceholderIconSize,
                      kPlaceholderIconSize, kPlaceholderIconSize);
    paintSheetGlyph(painter, icon, SheetGlyph::tune, AppTheme::color(kPlaceholderIcon));
}

}  // namespace app
