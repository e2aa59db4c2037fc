#include "features/im/widgets/chat_history_dialog.h"

#include <QAction>
#include <QCalendarWidget>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/i18n/i18n.h"
#include "features/im/widgets/chat_history_rules.h"
#include "shared/widgets/modal_overlay.h"
#include "shared/widgets/plain_label.h"

namespace app {

namespace {

const QDate kFirstSelectableDay(2020, 1, 1);

// One clickable row of the list.
class HistoryRow : public QWidget {
public:
    HistoryRow(const MessageModel& m, std::function<void()> onTap, QWidget* parent)
        : QWidget(parent), onTap_(std::move(onTap)) {
        setObjectName(QStringLiteral("historyRow_%1").arg(m.id));
        setCursor(Qt::PointingHandCursor);
        auto* l = new QVBoxLayout(this);
        l->setContentsMargins(16, 6, 16, 6);
        auto* top = new QHBoxLayout;
        auto* sender = new PlainLabel(m.senderName, this);
        sender->setStyleSheet(QStringLiteral("background:#E8F0FF;color:#2F6BFF;border-radius:4px;"
                                             "padding:1px 6px;font-size:12px;"));
        auto* time = new PlainLabel(chat_history::formatTime(m.createdAt), this);
        time->setStyleSheet(QStringLiteral("color:#999999;font-size:12px;"));
        top->addWidget(sender);
        top->addWidget(time);
        top->addStretch(1);
        l->addLayout(top);
        auto* text = new PlainLabel(chat_history::rowText(m.displayContent()), this);
        text->setWordWrap(true);
        text->setMaximumHeight(text->fontMetrics().lineSpacing() * 2 + 4);
        text->setStyleSheet(m.revokedAt ? QStringLiteral("color:#999999;text-decoration:line-through;")
                                        : QStringLiteral("color:#1A1A1A;"));
        l->addWidget(text);
    }

protected:
    void mouseReleaseEvent(QMouseEvent* e) override {
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) onTap_();
    }

private:
    std::function<void()> onTap_;
};

}  // namespace

ChatHistoryDialog::ChatHistoryDialog(Source source, QWidget* parent)
    : QWidget(parent), source_(std::move(source)) {
    setObjectName(QStringLiteral("chatHistoryDialog"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#chatHistoryDialog{background:white;border-radius:12px;}"));
    setFixedSize(kSize, kSize);
    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(0, 12, 0, 10);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(16, 0, 8, 0);
    auto* icon = new PlainLabel(QStringLiteral("\u23F2"), this);
    auto* title = new PlainLabel(app::tr(QStringLiteral("im.chatHistory")), this);
    title->setStyleSheet(QStringLiteral("font-size:16px;font-weight:600;"));
    auto* close = new QToolButton(this);
    close->setObjectName(QStringLiteral("historyClose"));
    close->setText(QStringLiteral("\u2715"));
    close->setAutoRaise(true);
    header->addWidget(icon);
    header->addWidget(title, 1);
    header->addWidget(close);
    l->addLayout(header);
    connect(close, &QToolButton::clicked, this, &ChatHistoryDialog::closeRequested);

    auto* filters = new QHBoxLayout;
    filters->setContentsMargins(16, 4, 16, 4);
    search_ = new QLineEdit(this);
    search_->setObjectName(QStringLiteral("historySearch"));
    search_->setPlaceholderText(app::tr(QStringLiteral("im.chatHistorySearchHint")));
    search_->setClearButtonEnabled(true);
    search_->addAction(new QAction(QStringLiteral("\U0001F50D"), search_), QLineEdit::LeadingPosition);
    dayButton_ = new QPushButton(this);
    dayButton_->setObjectName(QStringLiteral("historyDay"));
    clearDay_ = new QToolButton(this);
    clearDay_->setObjectName(QStringLiteral("historyClearDay"));
    clearDay_->setText(QStringLiteral("\u2715"));
    clearDay_->setToolTip(plainToolTip(app::tr(QStringLiteral("common.clear"))));
    filters->addWidget(search_, 1);
    filters->addWidget(dayButton_);
    filters->addWidget(clearDay_);
    l->addLayout(filters);
    connect(search_, &QLineEdit::textChanged, this, &ChatHistoryDialog::setQuery);
    connect(dayButton_, &QPushButton::clicked, this, &ChatHistoryDialog::pickDay);
    connect(clearDay_, &QToolButton::clicked, this, [this] { setDay(std::nullopt); });

    scroll_ = new QScrollArea(this);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    l->addWidget(scroll_, 1);
    empty_ = new PlainLabel(this);
    empty_->setObjectName(QStringLiteral("historyEmpty"));
    empty_->setAlignment(Qt::AlignCenter);
    empty_->setStyleSheet(QStringLiteral("color:#999999;font-size:14px;"));
    l->addWidget(empty_, 1);
    footer_ = new PlainLabel(this);
    footer_->setObjectName(QStringLiteral("historyFooter"));
    footer_->setContentsMargins(16, 4, 16, 0);
    footer_->setStyleSheet(QStringLiteral("color:#999999;font-size:12px;"));
    l->addWidget(footer_);
    rebuild();
}

void ChatHistoryDialog::setQuery(const QString& text) {
    query_ = text.trimmed();
    rebuild();
}

void ChatHistoryDialog::setDay(std::optional<QDate> day) {
    day_ = day;
    rebuild();
}

QString ChatHistoryDialog::footerText() const { return footer_->text(); }

QString ChatHistoryDialog::emptyText() const { return empty_->isVisible() ? empty_->text() : QString(); }

void ChatHistoryDialog::pickDay() {
    auto* calendar = new QCalendarWidget(this);
    calendar->setWindowFlags(Qt::Popup);
    calendar->setAttribute(Qt::WA_DeleteOnClose);
    calendar->setDateRange(kFirstSelectableDay, QDate::currentDate());
    calendar->setSelectedDate(day_.value_or(QDate::currentDate()));
    connect(calendar, &QCalendarWidget::clicked, this, [this, calendar](QDate d) {
        calendar->close();
        setDay(d);
    });
    calendar->move(dayButton_->mapToGlobal(QPoint(0, dayButton_->height())));
    calendar->show();
}

void ChatHistoryDialog::rebuild() {
    dayButton_->setText(chat_history::dayButtonText(day_));
    clearDay_->setVisible(day_.has_value());
    const QList<MessageModel> rows = chat_history::rows(source_(), query_, day_);
    ids_.clear();
    auto* list = new QWidget;
    auto* ll = new QVBoxLayout(list);
    ll->setContentsMargins(0, 0, 0, 0);
    ll->setSpacing(0);
    const QDate today = QDate::currentDate();
    std::optional<QDate> previousDay;
    for (const MessageModel& m : rows) {
        const QDate day = m.createdAt.toLocalTime().date();
        if (!previousDay || *previousDay != day) {
            auto* pill = new PlainLabel(chat_history::formatDayLabel(m.createdAt, today), list);
            pill->setStyleSheet(QStringLiteral("background:#F2F3F5;color:#999999;border-radius:8px;"
                                               "padding:1px 8px;font-size:11px;"));
            ll->addWidget(pill, 0, Qt::AlignHCenter);
            previousDay = day;
        }
        const qint64 id = m.id;
        ll->addWidget(new HistoryRow(m, [this, id] {
            emit closeRequested();
            emit messageChosen(id);
        }, list));
        ids_.append(id);
    }
    ll->addStretch(1);
    scroll_->setWidget(list);
    const bool empty = rows.isEmpty();
    scroll_->setVisible(!empty);
    empty_->setVisible(empty);
    empty_->setText(QStringLiteral("\u2298\n") +
                    app::tr(query_.isEmpty() && !day_ ? QStringLiteral("im.chatHistoryEmpty")
                                                      : QStringLiteral("im.chatHistoryNoMatch")));
    footer_->setText(app::tr(QStringLiteral("im.chatHistoryTotal")) + QStringLiteral(": ") +
                     QString::number(rows.size()));
}

void ChatHistoryDialog::open(QWidget* context, Source source,
                             std::function<void(qint64)> onChosen) {
    auto* dialog = new ChatHistoryDialog(std::move(source));
    QPointer<ModalOverlay> overlay = new ModalOverlay(context, dialog, kSize, true);
    connect(dialog, &ChatHistoryDialog::closeRequested, overlay, [overlay] {
        if (overlay && !overlay->isFinished()) overlay->finish(0);
    });
    connect(dialog, &ChatHistoryDialog::messageChosen, dialog,
            [onChosen = std::move(onChosen)](qint64 id) { onChosen(id); });
    overlay->open();
}

}  // namespace app
