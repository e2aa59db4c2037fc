/*
 * Asks for a new meeting title in a modal card and hands the answer back through a coroutine. The
 * dialog itself only emits confirmed or cancelled; ask() wraps it in an overlay, turns those
 * signals into a result code and waits for it. The text travels beside the code in a shared
 * string. titleToSend() is a separate step that decides whether the answer is worth sending.
 */
#include "features/meeting/widgets/meeting_rename_dialog.h"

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
constexpr int kResultConfirmed = 1;
constexpr QRgb kCancelColor = 0xFF666666;
constexpr QRgb kAccent = 0xFF2F6BFF;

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

MeetingRenameDialog::MeetingRenameDialog(const QString& currentTitle, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("meetingRenameDialog"));
    auto* column = new QVBoxLayout(this);
    // Only the top has a margin here, so the divider and the buttons reach the card's edges; the
    // texts bring their own side margins.
    column->setContentsMargins(0, kPadding, 0, 0);
    column->setSpacing(0);
    auto* texts = new QVBoxLayout;
    texts->setContentsMargins(kPadding, 0, kPadding, kPadding);
    texts->setSpacing(16);
    auto* title = new QLabel(QStringLiteral("修改会议名"), this);
    title->setAlignment(Qt::AlignHCenter);
    title->setFont(AppTheme::font(16, QFont::DemiBold));
    texts->addWidget(title);
    field_ = new QLineEdit(this);
    field_->setObjectName(QStringLiteral("meetingTitleInput"));
    // The limit is set before the text, and QLineEdit cuts what is longer: a title of 45
    // characters shows its first 40.
    field_->setMaxLength(kMaxLength);
    field_->setText(currentTitle);
    field_->setPlaceholderText(QStringLiteral("输入新的会议名称"));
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
    confirm_ = new DialogButton(QStringLiteral("修改"), QColor::fromRgba(kAccent), true, this);
    confirm_->setObjectName(QStringLiteral("confirmButton"));
    confirm_->setRoundedCorners(ThemePainter::BottomRight, kRadius);
    row->addWidget(cancel_, 1);
    row->addWidget(rule(false, this));
    row->addWidget(confirm_, 1);
    column->addLayout(row);
    setTabOrder(field_, cancel_);
    setTabOrder(cancel_, confirm_);

    connect(cancel_, &QAbstractButton::clicked, this, &MeetingRenameDialog::cancelled);
    // The button and the Return key share this path. An empty text is emitted too; titleToSend()
    // is what filters it out.
    const auto confirm = [this] { emit confirmed(field_->text().trimmed()); };
    connect(confirm_, &QAbstractButton::clicked, this, confirm);
    connect(field_, &QLineEdit::returnPressed, this, confirm);
}

// The result is trimmed again before it is compared, so for the current title "Standup" both "
// Standup " and "  " give nothing, while "Review" is returned.
std::optional<QString> MeetingRenameDialog::titleToSend(const QString& currentTitle,
                                                        const std::optional<QString>& result) {
    if (!result) return std::nullopt;
    const QString title = result->trimmed();
    if (title.isEmpty() || title == currentTitle) return std::nullopt;
    return title;
}

void MeetingRenameDialog::paintEvent(QPaintEvent*) {
    QPainter p(this);
    ThemePainter::fillRoundedRect(p, QRectF(rect()), kRadius, AppTheme::color(AppTheme::kSurface));
}

QCoro::Task<std::optional<QString>> MeetingRenameDialog::ask(QWidget* context, QString currentTitle) {
    auto* dialog = new MeetingRenameDialog(currentTitle);
    QPointer<ModalOverlay> overlay = new ModalOverlay(context, dialog, kWidth, true);
    // The signal handler and the coroutine both own this string, so the text can still be read
    // after the wait even if the dialog is gone.
    auto chosen = std::make_shared<QString>();
    connect(dialog, &MeetingRenameDialog::confirmed, overlay,
            [o = overlay.data(), chosen](const QString& title) {
                *chosen = title;
                // The text is stored before the overlay finishes, so it is in place when the
                // waiting coroutine resumes.
                o->finish(kResultConfirmed);
            });
    connect(dialog, &MeetingRenameDialog::cancelled, overlay, [o = overlay.data()] { o->finish(0); });
    overlay->open();
    dialog->field()->setFocus();
    QFuture<int> finished = overlay->result();
    // From here on only the result code and the shared string are used, not the dialog or the
    // overlay, which may no longer exist.
    const int result = co_await finished;
    if (result != kResultConfirmed) co_return std::nullopt;
    std::optional<QString> out = *chosen;
    co_return out;
}

}  // namespace app
