/*
 * Puts a text label over the host that ModalOverlay names for a widget and deletes it when a
 * single-shot timer ends. show() drops earlier notices and sets the text before place(), which
 * measures it. The notice also filters its host's events, so a resize runs place() again and keeps
 * it centred near the bottom.
 */
#include "core/update/widgets/update_notice.h"

#include <QEvent>
#include <QPainter>

#include "core/theme/app_theme.h"
#include "core/theme/theme_painter.h"
#include "shared/widgets/modal_overlay.h"

namespace app {

namespace {
constexpr int kPaddingH = 16;
constexpr int kPaddingV = 10;
constexpr qreal kRadius = 6;
}  // namespace

UpdateNotice* UpdateNotice::show(QWidget* context, const QString& text) {
    QWidget* host = context ? ModalOverlay::hostFor(context) : nullptr;
    if (!host) return nullptr;
    for (UpdateNotice* old : host->findChildren<UpdateNotice*>(Qt::FindDirectChildrenOnly))
        old->deleteLater();
    auto* notice = new UpdateNotice(host);
    notice->setText(text);
    notice->place();
    // Qualified because the static show() hides the inherited one.
    notice->QWidget::show();
    notice->raise();
    notice->hideTimer_.start(kDuration);
    return notice;
}

UpdateNotice::UpdateNotice(QWidget* host) : PlainLabel(host) {
    setObjectName(QStringLiteral("updateNotice"));
    setTextFormat(Qt::PlainText);
    setAlignment(Qt::AlignCenter);
    setWordWrap(true);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setContentsMargins(kPaddingH, kPaddingV, kPaddingH, kPaddingV);
    setFont(AppTheme::font(kTextSize));
    QPalette palette = this->palette();
    palette.setColor(QPalette::WindowText, Qt::white);
    setPalette(palette);
    hideTimer_.setSingleShot(true);
    connect(&hideTimer_, &QTimer::timeout, this, &QObject::deleteLater);
    host->installEventFilter(this);
}

bool UpdateNotice::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parent() && event->type() == QEvent::Resize) place();
    return QLabel::eventFilter(watched, event);
}

void UpdateNotice::paintEvent(QPaintEvent* event) {
    {
        // This painter must end before the label paints, since a widget can't have two active
        // painters at once.
        QPainter p(this);
        ThemePainter::fillRoundedRect(p, QRectF(rect()), kRadius, QColor::fromRgba(kBackground));
    }
    QLabel::paintEvent(event);
}

void UpdateNotice::place() {
    const QWidget* host = parentWidget();
    const int natural = fontMetrics().horizontalAdvance(text()) + 2 * kPaddingH + 2;
    // The outer qMax keeps the upper bound from falling below kMinWidth: a host 150 wide gives
    // max(160, min(420, 118)) = 160. A host 400 wide gives 368, and longer text wraps.
    const int widest = qMax(kMinWidth, qMin(kMaxWidth, host->width() - 2 * kSideMargin));
    const int width = qBound(kMinWidth, natural, widest);
    setFixedWidth(width);
    setFixedHeight(heightForWidth(width));
    move((host->width() - width) / 2, host->height() - height() - kBottomMargin);
}

}  // namespace app
