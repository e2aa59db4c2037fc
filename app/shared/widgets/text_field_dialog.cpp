#include "shared/widgets/text_field_dialog.h"

#include <QCoroFuture>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>
#include <memory>

#include "core/i18n/i18n.h"
#include "core/theme/app_theme.h"
#include "core/theme/theme_painter.h"
#include "shared/widgets/dialog_button.h"
#include "shared/widgets/modal_overlay.h"

namespace app {

namespace {

constexpr int kPadding = 24;
constexpr int kTextSpacing = 16;
constexpr int kTitleFontSize = 16;
constexpr int kResultConfirmed = 1;
constexpr QRgb kCancelColor = 0xFF666666;

QWidget* rule(bool horizontal, QWidget* parent) {
    auto* l = new QWidget(parent);
    l->setAttribute(Qt::WA_StyledBackground);
    l->setStyleSheet(
        QStringLiteral("background:%1;").arg(QColor::fromRgba(AppTheme::kDivider).name()));
    if (horizontal)
        l->setFixedHeight(1);
    else
        l->setFixedWidth(1);
    return l;
}

}  // namespace

TextFieldDialog::TextFieldDialog(const Options& options, const QString& currentText,
                                 QWidget* parent)
    : QWidget(parent), options_(options) {
    setObjectName(options.objectName);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, kPadding, 0, 0);
    column->setSpacing(0);
    auto* texts = new QVBoxLayout;
    texts->setContentsMargins(kPadding, 0, kPadding, kPadding);
    texts->setSpacing(kTextSpacing);
    auto* title = new QLabel(options.title, this);
    title->setAlignment(Qt::AlignHCenter);
    title->setFont(AppTheme::font(kTitleFontSize, QFont::DemiBold));
    texts->addWidget(title);
    field_ = new QLineEdit(this);
    field_->setObjectName(options.fieldObjectName);
    if (options.maxLength > 0) field_->setMaxLength(options.maxLength);
    field_->setText(currentText);
    field_->setPlaceholderText(options.placeholder);
    field_->setMinimumHeight(AppTheme::kFieldMinHeight);
    texts->addWidget(field_);
    column->addLayout(texts);
    column->addWidget(rule(true, this));

    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    cancel_ = new DialogButton(app::tr(QStringLiteral("common.cancel")),
                               QColor::fromRgba(kCancelColor), false, this);
    cancel_->setObjectName(QStringLiteral("cancelButton"));
    cancel_->setRoundedCorners(ThemePainter::BottomLeft, kRadius);
    confirm_ = new DialogButton(options.confirmText, options.confirmColor, true, this);
    confirm_->setObjectName(options.confirmObjectName);
    confirm_->setRoundedCorners(ThemePainter::BottomRight, kRadius);
    row->addWidget(cancel_, 1);
    row->addWidget(rule(false, this));
    row->addWidget(confirm_, 1);
    column->addLayout(row);
    setTabOrder(field_, cancel_);
    setTabOrder(cancel_, confirm_);

    connect(cancel_, &QAbstractButton::clicked, this, &TextFieldDialog::cancelled);
    connect(confirm_, &QAbstractButton::clicked, this, &TextFieldDialog::tryConfirm);
    connect(field_, &QLineEdit::returnPressed, this, &TextFieldDialog::tryConfirm);
}

void TextFieldDialog::tryConfirm() {
    const QString text = field_->text().trimmed();
    if (text.isEmpty() && options_.keepOpenWhenEmpty) return;
    emit confirmed(text);
}

void TextFieldDialog::paintEvent(QPaintEvent*) {
    QPainter p(this);
    ThemePainter::fillRoundedRect(p, QRectF(rect()), kRadius, AppTheme::color(AppTheme::kSurface));
}

QCoro::Task<std::optional<QString>> TextFieldDialog::run(QWidget* context,
                                                         TextFieldDialog* dialog) {
    QPointer<ModalOverlay> overlay =
        new ModalOverlay(context, dialog, dialog->options_.width, true);
    auto chosen = std::make_shared<QString>();
    connect(dialog, &TextFieldDialog::confirmed, overlay,
            [o = overlay.data(), chosen](const QString& text) {
                *chosen = text;
                o->finish(kResultConfirmed);
            });
    connect(dialog, &TextFieldDialog::cancelled, overlay, [o = overlay.data()] { o->finish(0); });
    overlay->open();
    dialog->field()->setFocus();
    if (dialog->options_.selectAllOnOpen) dialog->field()->selectAll();
    QFuture<int> finished = overlay->result();
    const int result = co_await finished;
    if (result != kResultConfirmed) co_return std::nullopt;
    std::optional<QString> out = *chosen;
    co_return out;
}

}  // namespace app
