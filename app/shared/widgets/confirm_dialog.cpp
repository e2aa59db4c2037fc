/*
 * Builds the confirmation card and runs it as a question that can be awaited. ConfirmDialog lays
 * out the texts and the button cells and emits confirmed or cancelled; it does not close itself.
 * showConfirmDialog() puts the card into a ModalOverlay, turns each signal into a result number
 * for finish() and waits for the overlay's future. The number is then mapped to true, false or,
 * for any other value, none.
 */
#include "shared/widgets/confirm_dialog.h"

#include <QCoroFuture>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

#include "core/i18n/i18n.h"
#include "core/theme/app_theme.h"
#include "core/theme/theme_painter.h"
#include "shared/widgets/dialog_button.h"
#include "shared/widgets/modal_overlay.h"
#include "shared/widgets/plain_label.h"

namespace app {

namespace {

constexpr int kPaddingTop = 24;
constexpr int kPaddingSide = 24;
constexpr int kTitleContentGap = 12;
constexpr int kContentBottomGap = 24;
// These numbers go into finish() and are compared again after the wait. They must differ from each
// other and from what the overlay reports for a dismissal, or a dismissal would read as an answer.
constexpr int kResultCancel = 0;
constexpr int kResultConfirm = 1;

// WindowText is the palette role in which a label draws its text.
void setTextColor(QWidget* widget, QRgb color) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, AppTheme::color(color));
    widget->setPalette(palette);
}

QWidget* line(Qt::Orientation orientation, QWidget* parent) {
    auto* l = new QWidget(parent);
    // A plain widget does not fill itself with its Window colour unless told to; without this the
    // line would not show.
    l->setAutoFillBackground(true);
    QPalette palette = l->palette();
    palette.setColor(QPalette::Window, AppTheme::color(AppTheme::kDivider));
    l->setPalette(palette);
    // Only the thickness is fixed; the layout stretches the other side.
    if (orientation == Qt::Horizontal) {
        l->setFixedHeight(1);
    } else {
        l->setFixedWidth(1);
    }
    return l;
}

}  // namespace

ConfirmDialog::ConfirmDialog(const QString& title, const QString& content,
                             const QString& confirmText, const ConfirmDialogOptions& options,
                             QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("confirmDialog"));

    auto* titleLabel = new PlainLabel(this);
    titleLabel->setObjectName(QStringLiteral("dialogTitle"));
    // Markup in a title shows as typed instead of being interpreted.
    titleLabel->setTextFormat(Qt::PlainText);
    titleLabel->setText(title);
    titleLabel->setWordWrap(true);
    titleLabel->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    titleLabel->setFont(AppTheme::font(kTitleSize, QFont::DemiBold));
    setTextColor(titleLabel, AppTheme::kTextPrimary);

    // Rich text only for the line height; the caller's text is escaped so that it shows as typed.
    auto* contentLabel = new PlainLabel(this);
    contentLabel->setObjectName(QStringLiteral("dialogContent"));
    // Escaping must come before the line breaks are put in, or the break tags would be escaped and
    // shown as text. The content goes in with the last arg(), so a "%1" typed in it is not taken
    // for a marker. At an unscaled 14 pixels the line height is 1.5 x 14 = 21.
    contentLabel->setTextFormat(Qt::RichText);
    // A line is 1.5 times the font size high, whatever the font's own leading.
    contentLabel->setText(
        QStringLiteral("<div style=\"line-height:%1px;\">%2</div>")
            .arg(qRound(kContentLineHeight * AppTheme::scaledPixelSize(kContentSize)))
            .arg(content.toHtmlEscaped().replace(u'\n', QStringLiteral("<br>"))));
    contentLabel->setWordWrap(true);
    contentLabel->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    contentLabel->setFont(AppTheme::font(kContentSize));
    setTextColor(contentLabel, AppTheme::kTextBody);
    contentLabel->setTextInteractionFlags(Qt::NoTextInteraction);

    auto* row = new QHBoxLayout();
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    const QColor confirmColor =
        AppTheme::color(options.danger ? AppTheme::kError : AppTheme::kPrimary);
    // Created before the cancel cell, so by default Tab reaches it first although it stands at the
    // right.
    confirm_ = new DialogButton(confirmText, confirmColor, true, this);
    confirm_->setObjectName(QStringLiteral("confirmButton"));
    // The cells at the card's bottom take over its corners: one each when there are two, both when
    // confirm stands alone. Otherwise a cell's hover shade would paint square corners over the
    // rounded card.
    if (options.showCancel) {
        // Only an unset text takes the translation; a set but empty one gives an empty label.
        cancel_ =
            new DialogButton(options.cancelText.value_or(app::tr(QStringLiteral("common.cancel"))),
                             QColor::fromRgba(kCancelColor), false, this);
        cancel_->setObjectName(QStringLiteral("cancelButton"));
        cancel_->setRoundedCorners(ThemePainter::BottomLeft, kRadius);
        confirm_->setRoundedCorners(ThemePainter::BottomRight, kRadius);
        // Both cells have stretch 1 and the line none, so the cells share the remaining width
        // equally.
        row->addWidget(cancel_, 1);
        row->addWidget(line(Qt::Vertical, this));
        connect(cancel_, &QAbstractButton::clicked, this, &ConfirmDialog::cancelled);
    } else {
        confirm_->setRoundedCorners(ThemePainter::BottomLeft | ThemePainter::BottomRight, kRadius);
    }
    row->addWidget(confirm_, 1);
    connect(confirm_, &QAbstractButton::clicked, this, &ConfirmDialog::confirmed);

    auto* column = new QVBoxLayout(this);
    // No side or bottom margins here, so the divider and the cells reach the card's edges; the
    // texts bring their own margins.
    column->setContentsMargins(0, kPaddingTop, 0, 0);
    column->setSpacing(0);
    auto* texts = new QVBoxLayout();
    texts->setContentsMargins(kPaddingSide, 0, kPaddingSide, kContentBottomGap);
    texts->setSpacing(kTitleContentGap);
    texts->addWidget(titleLabel);
    texts->addWidget(contentLabel);
    column->addLayout(texts);
    column->addWidget(line(Qt::Horizontal, this));
    column->addLayout(row);
}

// Paints the card itself; outside the rounded corners nothing is drawn, so what lies behind shows
// through.
void ConfirmDialog::paintEvent(QPaintEvent*) {
    QPainter p(this);
    ThemePainter::fillRoundedRect(p, QRectF(rect()), kRadius, AppTheme::color(AppTheme::kSurface));
}

// |context| is used only before the wait, so this function does not depend on it once the dialog
// is open.
QCoro::Task<std::optional<bool>> showConfirmDialog(QWidget* context, QString title, QString content,
                                                   QString confirmText,
                                                   ConfirmDialogOptions options) {
    auto* dialog = new ConfirmDialog(title, content, confirmText, options);
    QPointer<ModalOverlay> overlay =
        new ModalOverlay(context, dialog, ConfirmDialog::kWidth, options.barrierDismissible);
    // With the overlay as receiver the connection ends when it is deleted, so the raw pointer in
    // the lambda is not used after that. Both connections are made before open(), so no click can
    // be missed.
    QObject::connect(dialog, &ConfirmDialog::confirmed, overlay,
                     [o = overlay.data()] { o->finish(kResultConfirm); });
    QObject::connect(dialog, &ConfirmDialog::cancelled, overlay,
                     [o = overlay.data()] { o->finish(kResultCancel); });
    overlay->open();
    // The future is taken out before the wait and the overlay is not touched afterwards, as it may
    // be gone by then.
    QFuture<int> finished = overlay->result();
    const int result = co_await finished;
    if (result == kResultConfirm) co_return true;
    if (result == kResultCancel) co_return false;
    // Neither button was used; kept apart from false so that a caller can tell a dismissal from a
    // cancel.
    co_return std::nullopt;
}

}  // namespace app
