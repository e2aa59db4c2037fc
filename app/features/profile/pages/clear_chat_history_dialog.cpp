/*
 * Lets the user tick conversations and returns the chosen ids. The list of chosen ids is the one
 * source of truth: clicks on a box, on a row or on the button for all of them change that list,
 * and sync() then copies it to the check boxes and the clear button. ask() is the awaitable way
 * in; it puts the dialog into a modal overlay, turns the dialog's signals into result codes and
 * copies the choice before the dialog is deleted.
 */
#include "features/profile/pages/clear_chat_history_dialog.h"

#include <QCheckBox>
#include <QCoroFuture>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "core/i18n/i18n.h"
#include "core/theme/app_theme.h"
#include "core/theme/theme_painter.h"
#include "shared/widgets/avatar_widget.h"
#include "shared/widgets/elided_label.h"
#include "shared/widgets/modal_overlay.h"
#include "shared/widgets/plain_label.h"

namespace app {

namespace {

// Result codes handed to the overlay. ask() tests for the accepted one alone, so any other result
// counts as cancelled.
constexpr int kResultAccepted = 1;
constexpr int kResultCancelled = 0;
constexpr auto kRowIndex = "conversationIndex";

// The first arg() call fills the three colours in one pass and the second fills the radius. The
// disabled colours are fixed, so they look the same for each button.
QString buttonStyle(const QString& background, const QString& color, const QString& border) {
    return QStringLiteral("QPushButton { background: %1; color: %2; border: 1px solid %3;"
                          " border-radius: %4px; padding: 8px 16px; }"
                          "QPushButton:disabled { background: #E5E6EB; color: #A8ABB2;"
                          " border-color: #E5E6EB; }")
        .arg(background, color, border)
        .arg(AppTheme::kButtonRadius);
}

}  // namespace

ClearChatHistoryDialog::ClearChatHistoryDialog(QList<ConversationModel> conversations,
                                               QWidget* parent)
    : QWidget(parent), conversations_(std::move(conversations)) {
    setObjectName(QStringLiteral("ClearChatHistoryDialog"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    column->setSpacing(12);

    auto* title = new PlainLabel(app::tr(QStringLiteral("profile.clearChatHistory")), this);
    title->setObjectName(QStringLiteral("dialogTitle"));
    title->setFont(AppTheme::font(17, QFont::DemiBold));
    column->addWidget(title);

    auto* body = new QWidget(this);
    // The fixed size makes a long list scroll instead of stretching the dialog. With padding on
    // both sides the width comes to 380 + 2 * 20 = 420, which is what kWidth passes to the
    // overlay.
    body->setFixedSize(kBodyWidth, kBodyHeight);
    auto* bodyColumn = new QVBoxLayout(body);
    bodyColumn->setContentsMargins(0, 0, 0, 0);
    bodyColumn->setSpacing(8);
    auto* hint = new PlainLabel(app::tr(QStringLiteral("profile.clearChatHistoryConfirm")), body);
    hint->setObjectName(QStringLiteral("dialogContent"));
    hint->setWordWrap(true);
    hint->setFont(AppTheme::font(13));
    hint->setStyleSheet(
        QStringLiteral("color: %1;").arg(AppTheme::color(AppTheme::kTextBody).name()));
    bodyColumn->addWidget(hint);

    auto* scroll = new QScrollArea(body);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* list = new QWidget(scroll);
    list->setAutoFillBackground(true);
    QPalette palette = list->palette();
    palette.setColor(QPalette::Window, AppTheme::color(AppTheme::kSurface));
    list->setPalette(palette);
    // The viewport gets the same surface colour as the list, so no differently coloured area shows
    // around the rows.
    scroll->viewport()->setPalette(palette);
    auto* rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    const QString unnamed = app::tr(QStringLiteral("im.groupChat"));
    // The index i ties conversations_, boxes_ and rows_ together: entry i of each belongs to the
    // same conversation. sync() and eventFilter() rely on this, so the three must stay equally
    // long and in the same order.
    for (int i = 0; i < conversations_.size(); ++i) {
        const ConversationModel& c = conversations_.at(i);
        auto* row = new QWidget(list);
        row->setFixedHeight(kRowHeight);
        row->setCursor(Qt::PointingHandCursor);
        row->setProperty(kRowIndex, i);
        row->installEventFilter(this);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(4, 0, 4, 0);
        line->setSpacing(10);
        auto* box = new QCheckBox(row);
        box->setProperty(kRowIndex, i);
        // clicked is used rather than toggled because sync() calls setChecked(), which emits
        // toggled; with that signal each update would come back here as a new user action. The id
        // is captured by value, as c is a reference local to the loop.
        connect(box, &QCheckBox::clicked, this, [this, id = c.id] { toggle(id); });
        line->addWidget(box);
        const QString name = c.name.isEmpty() ? unnamed : c.name;
        line->addWidget(new AvatarWidget(name, c.avatarUrl.isEmpty() ? std::nullopt
                                                                     : std::optional(c.avatarUrl),
                                         kAvatarSize, AvatarShape::circle, row));
        line->addWidget(new ElidedLabel(name, AppTheme::font(14),
                                        AppTheme::color(AppTheme::kTextPrimary),
                                        Qt::AlignLeft | Qt::AlignVCenter, row),
                        1);
        rows->addWidget(row);
        boxes_.push_back(box);
        rows_.push_back(row);
    }
    // The stretch takes up the spare height, so a short list stays at the top with its rows at
    // their fixed height.
    rows->addStretch();
    scroll->setWidget(list);
    bodyColumn->addWidget(scroll, 1);
    column->addWidget(body);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    all_ = new QPushButton(app::tr(QStringLiteral("profile.clearChatHistoryAll")), this);
    all_->setObjectName(QStringLiteral("clearHistoryAll"));
    all_->setFlat(true);
    all_->setStyleSheet(buttonStyle(QStringLiteral("transparent"),
                                    AppTheme::color(AppTheme::kPrimary).name(),
                                    QStringLiteral("transparent")));
    cancel_ = new QPushButton(app::tr(QStringLiteral("common.cancel")), this);
    cancel_->setObjectName(QStringLiteral("clearHistoryCancel"));
    cancel_->setStyleSheet(buttonStyle(QStringLiteral("white"),
                                       AppTheme::color(AppTheme::kTextSecondary).name(),
                                       AppTheme::color(AppTheme::kDivider).name()));
    clear_ = new QPushButton(app::tr(QStringLiteral("profile.clearChatHistoryBtn")), this);
    clear_->setObjectName(QStringLiteral("clearHistoryConfirm"));
    const QString red = QColor(kClearColor).name();
    clear_->setStyleSheet(buttonStyle(red, QStringLiteral("white"), red));
    for (QPushButton* button : {all_, cancel_, clear_}) button->setCursor(Qt::PointingHandCursor);
    buttons->addWidget(all_);
    buttons->addStretch();
    buttons->addWidget(cancel_);
    buttons->addWidget(clear_);
    column->addLayout(buttons);

    connect(all_, &QPushButton::clicked, this, [this] { toggleAll(); });
    connect(cancel_, &QPushButton::clicked, this, &ClearChatHistoryDialog::cancelled);
    connect(clear_, &QPushButton::clicked, this, [this] {
        if (!chosen_.isEmpty()) emit accepted();
    });
    // Nothing is chosen yet, so this first call disables the clear button.
    sync();
}

// An empty list does not count as fully chosen, although 0 == 0 would say so. Comparing sizes is
// enough as long as chosen_ holds no id twice and no id from outside the list.
bool ClearChatHistoryDialog::allChosen() const {
    return !conversations_.isEmpty() && chosen_.size() == conversations_.size();
}

// Ticking an id again appends it at the end: ticking 5, then 9, then 5 off and on leaves 9, 5.
void ClearChatHistoryDialog::toggle(qint64 id) {
    if (chosen_.contains(id))
        chosen_.removeAll(id);
    else
        chosen_.append(id);
    sync();
}

// Completes the choice unless it is already complete, and clears it in that case. With
// conversations 1, 2, 3 and only 3 ticked, the first press gives 3, 1, 2 and the second gives an
// empty list.
void ClearChatHistoryDialog::toggleAll() {
    if (allChosen()) {
        chosen_.clear();
    } else {
        for (const ConversationModel& c : conversations_)
            if (!chosen_.contains(c.id)) chosen_.append(c.id);
    }
    sync();
}

void ClearChatHistoryDialog::sync() {
    for (int i = 0; i < conversations_.size(); ++i)
        boxes_[i]->setChecked(chosen_.contains(conversations_.at(i).id));
    clear_->setEnabled(!chosen_.isEmpty());
}

// Makes the whole row act like its check box. A left button release on a watched row toggles the
// conversation and is consumed; other events go on to the base class.
bool ClearChatHistoryDialog::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        const QVariant index = watched->property(kRowIndex);
        // The property alone is not proof of a row, since the check boxes carry it too; the
        // watched object must also be in rows_ before its index is used.
        if (index.isValid() && qobject_cast<QWidget*>(watched) &&
            std::find(rows_.begin(), rows_.end(), watched) != rows_.end()) {
            toggle(conversations_.at(index.toInt()).id);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void ClearChatHistoryDialog::paintEvent(QPaintEvent*) {
    QPainter p(this);
    ThemePainter::fillRoundedRect(p, QRectF(rect()), AppTheme::kDialogRadius,
                                  AppTheme::color(AppTheme::kSurface));
}

// Completes with the ids after the clear button was used, and with nullopt for any other ending.
QCoro::Task<std::optional<QList<qint64>>> ClearChatHistoryDialog::ask(
    QWidget* context, QList<ConversationModel> conversations) {
    auto* dialog = new ClearChatHistoryDialog(std::move(conversations));
    QPointer<ClearChatHistoryDialog> guard(dialog);
    QPointer<ModalOverlay> overlay = new ModalOverlay(context, dialog, kWidth, true);
    // The overlay is the context object, so its raw pointer in the lambda is not used once the
    // overlay has been destroyed.
    connect(dialog, &ClearChatHistoryDialog::accepted, overlay,
            [o = overlay.data()] { o->finish(kResultAccepted); });
    connect(dialog, &ClearChatHistoryDialog::cancelled, overlay,
            [o = overlay.data()] { o->finish(kResultCancelled); });
    // The choice is taken before the overlay deletes the card.
    auto chosen = std::make_shared<QList<qint64>>();
    connect(overlay, &ModalOverlay::finished, dialog, [dialog, chosen] {
        *chosen = dialog->chosen();
    });
    // Opened after the connections are made, so that no outcome can come before there is someone
    // to receive it.
    overlay->open();
    QFuture<int> finished = overlay->result();
    const int result = co_await finished;
    if (result != kResultAccepted) co_return std::nullopt;
    // The clear button emits accepted only with a choice made, so a list accepted that way is not
    // empty.
    co_return *chosen;
}

}  // namespace app
