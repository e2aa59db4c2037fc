/*
 * Builds a one-line text prompt and runs it as an awaitable modal dialog. The confirm button and
 * Return share one path, which trims the text, may refuse an empty one, and otherwise emits a
 * signal; the cancel button emits its own. The static run function places the dialog in an
 * overlay, turns those signals into the overlay's result code and passes the text beside it in a
 * shared string. The widget itself never closes anything, so used without run it needs a listener
 * on both signals.
 */
#include "shared/widgets/text_field_dialog.h"

#include <QCoroFuture>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>
#include <QValidator>
#include <algorithm>
#include <memory>

#include "core/i18n/i18n.h"
#include "core/theme/app_theme.h"
#include "core/theme/theme_painter.h"
#include "shared/widgets/dialog_button.h"
#include "shared/widgets/modal_overlay.h"
#include "shared/widgets/plain_label.h"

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

// A limit on what is typed, not on what was there: a current text longer than the limit is shown
// whole and can be edited at its own length (a typo fixed), but not made longer. A plain length
// limit would cut it as it is set, and confirming unchanged would send the cut text. What an edit
// puts in beyond the limit is cut at its end, as the length limit does.
class TypedLengthLimit final : public QValidator {
public:
    // The current text is measured once, here. With a limit of 20 and a current text of 25
    // characters, 25 stay allowed for the life of the dialog, even after the text has been
    // shortened.
    TypedLengthLimit(int limit, QLineEdit* field)
        : QValidator(field), allowed_(std::max(limit, int(field->text().size()))) {}

    // The excess is taken from just before the cursor, where typed or pasted text ends, so the
    // text after the cursor survives. With 10 allowed, pasting 5 characters that leave 12 in the
    // field and the cursor at 7 gives an excess of 2: characters 5 and 6 go and the cursor moves
    // to 5.
    State validate(QString& input, int& pos) const override {
        const int excess = int(input.size()) - allowed_;
        if (excess <= 0) return Acceptable;
        // Fewer characters stand before the cursor than must go, so the cut would start at a
        // negative index; Invalid makes the field refuse the edit instead.
        if (excess > pos) return Invalid;
        input.remove(pos - excess, excess);
        pos -= excess;
        return Acceptable;
    }

private:
    const int allowed_;
};

}  // namespace

TextFieldDialog::TextFieldDialog(const Options& options, const QString& currentText,
                                 QWidget* parent)
    : QWidget(parent), options_(options) {
    setObjectName(options.objectName);
    auto* column = new QVBoxLayout(this);
    // No side or bottom margin here, so that the dividers and buttons reach the card's edges; the
    // title and field get their padding from the inner layout.
    column->setContentsMargins(0, kPadding, 0, 0);
    column->setSpacing(0);
    auto* texts = new QVBoxLayout;
    texts->setContentsMargins(kPadding, 0, kPadding, kPadding);
    texts->setSpacing(kTextSpacing);
    auto* title = new PlainLabel(options.title, this);
    title->setAlignment(Qt::AlignHCenter);
    title->setFont(AppTheme::font(kTitleFontSize, QFont::DemiBold));
    texts->addWidget(title);
    field_ = new QLineEdit(this);
    field_->setObjectName(options.fieldObjectName);
    field_->setText(currentText);
    // Must follow setText(), because the validator takes its allowance from the text already in
    // the field.
    if (options.maxLength > 0) field_->setValidator(new TypedLengthLimit(options.maxLength, field_));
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

// Text made only of spaces counts as empty after trimming. Unless keepOpenWhenEmpty is set it is
// still confirmed, so run() can return an empty string, which is not the same as the nullopt of a
// cancel.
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
    // Shared between this coroutine and the lambda below, so the text outlives the dialog and can
    // be read after the wait.
    auto chosen = std::make_shared<QString>();
    connect(dialog, &TextFieldDialog::confirmed, overlay,
            [o = overlay.data(), chosen](const QString& text) {
                *chosen = text;
                // Comes after the text is stored, since finishing is what lets the waiting
                // coroutine go on and read it.
                o->finish(kResultConfirmed);
            });
    connect(dialog, &TextFieldDialog::cancelled, overlay, [o = overlay.data()] { o->finish(0); });
    overlay->open();
    dialog->field()->setFocus();
    if (dialog->options_.selectAllOnOpen) dialog->field()->selectAll();
    QFuture<int> finished = overlay->result();
    const int result = co_await finished;
    // Every other code, whether from the cancel button or from the overlay itself, means no text.
    // From here on only the result and the shared string are used, not the dialog.
    if (result != kResultConfirmed) co_return std::nullopt;
    std::optional<QString> out = *chosen;
    co_return out;
}

}  // namespace app
