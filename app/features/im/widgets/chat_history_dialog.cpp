/*
 * Shows a conversation's messages in a modal panel, narrowed by a search text and a day, and
 * reports the one the user chooses. Each filter change stores its value and calls rebuild, which
 * asks the source for the messages again, refills the model and updates the list, the empty notice
 * and the footer. A click or Enter in the list goes through choose, which emits signals only; open
 * is what connects them to the overlay and to the caller's callback.
 */
#include "features/im/widgets/chat_history_dialog.h"

#include <QAction>
#include <QCalendarWidget>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QKeyEvent>
#include <QListView>
#include <QPersistentModelIndex>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>
#include <utility>

#include "core/i18n/i18n.h"
#include "features/im/widgets/chat_history_delegate.h"
#include "features/im/widgets/chat_history_model.h"
#include "features/im/widgets/chat_history_rules.h"
#include "shared/widgets/modal_overlay.h"
#include "shared/widgets/plain_label.h"

namespace app {

namespace {

// The earliest day the calendar offers; the latest is today.
const QDate kFirstSelectableDay(2020, 1, 1);
// In pixels, because the list scrolls per pixel and not per row.
constexpr int kScrollStep = 20;

// The list of rows: a tap on a row's message part, or Enter on the current row, chooses it.
class HistoryListView : public QListView {
public:
    // The delegate is not owned; it is used for the pill height, so it must be the one that paints
    // this list.
    HistoryListView(const ChatHistoryDelegate* delegate, std::function<void(const QModelIndex&)> onChoose,
                    QWidget* parent)
        : QListView(parent), delegate_(delegate), onChoose_(std::move(onChoose)) {}

    // The message part of |index|'s row, below its day pill.
    QRect messageRect(const QModelIndex& index) const {
        // The cast holds only while the list is given a ChatHistoryModel. In viewport coordinates,
        // a row at y 100 that starts a day with a 16 pixel pill has its message part from y 116.
        const auto* model = static_cast<const ChatHistoryModel*>(this->model());
        return visualRect(index).adjusted(0, delegate_->messageTop(model->startsDay(index.row())), 0, 0);
    }

protected:
    // Remembers the row under a left press for the release to compare with; a press of another
    // button clears it.
    void mousePressEvent(QMouseEvent* e) override {
        pressed_ = e->button() == Qt::LeftButton ? indexAt(e->position().toPoint()) : QModelIndex();
        QListView::mousePressEvent(e);
    }
    // Chooses a row only when press and release hit the same one and the release is on its message
    // part, so a release on the day pill does nothing. pressed_ is emptied before the callback,
    // which comes last because it can close the dialog.
    void mouseReleaseEvent(QMouseEvent* e) override {
        QListView::mouseReleaseEvent(e);
        if (e->button() != Qt::LeftButton) return;
        const QPoint at = e->position().toPoint();
        const QModelIndex index = indexAt(at);
        const QModelIndex pressed = std::exchange(pressed_, QModelIndex());
        if (index.isValid() && index == pressed && messageRect(index).contains(at)) onChoose_(index);
    }
    // Handles both the main and the keypad Enter, and returns so that the base class does not act
    // on the key as well.
    void keyPressEvent(QKeyEvent* e) override {
        if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && currentIndex().isValid()) {
            onChoose_(currentIndex());
            return;
        }
        QListView::keyPressEvent(e);
    }

private:
    const ChatHistoryDelegate* delegate_;
    std::function<void(const QModelIndex&)> onChoose_;
    QPersistentModelIndex pressed_;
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
    // The dialog does not close itself; whoever shows it has to act on this signal.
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

    model_ = new ChatHistoryModel(this);
    // The scroll bar's width is set aside whether or not it shows, so the line counts hold in both
    // cases. For a kSize of 560 and a 14 pixel bar this gives 560 - 32 - 14 = 514.
    const int textWidth = kSize - 2 * ChatHistoryDelegate::kPaddingH -
                          style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    auto* delegate = new ChatHistoryDelegate(model_, textWidth, this);
    // The delegate needs the model to be built and the model needs the delegate to count lines, so
    // the counter is set afterwards, before rebuild loads the first rows.
    model_->setLineCounter([delegate](const QString& text) { return delegate->linesFor(text); });
    list_ = new HistoryListView(delegate, [this](const QModelIndex& index) { choose(index); }, this);
    list_->setObjectName(QStringLiteral("historyList"));
    list_->setModel(model_);
    list_->setItemDelegate(delegate);
    list_->setFrameShape(QFrame::NoFrame);
    // Without selection the list still has a current row, which the arrow keys move, Enter chooses
    // and the delegate highlights.
    list_->setSelectionMode(QAbstractItemView::NoSelection);
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    list_->verticalScrollBar()->setSingleStep(kScrollStep);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->viewport()->setCursor(Qt::PointingHandCursor);
    l->addWidget(list_, 1);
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
    // Must come last: it uses the model, the list, both labels and the day buttons.
    rebuild();
}

// Trimmed, so a search of spaces alone counts as no search.
void ChatHistoryDialog::setQuery(const QString& text) {
    query_ = text.trimmed();
    rebuild();
}

// An empty |day| lifts the day filter; the search text stays as it is.
void ChatHistoryDialog::setDay(std::optional<QDate> day) {
    day_ = day;
    rebuild();
}

QString ChatHistoryDialog::footerText() const { return footer_->text(); }

// isVisible() is also false while the dialog itself is not shown, so the result is empty until
// then.
QString ChatHistoryDialog::emptyText() const { return empty_->isVisible() ? empty_->text() : QString(); }

// The popup flag makes the calendar a window of its own, which is why it is placed in global
// coordinates, under the day button. It deletes itself on closing, whether a day was picked or
// not.
void ChatHistoryDialog::pickDay() {
    auto* calendar = new QCalendarWidget(this);
    calendar->setWindowFlags(Qt::Popup);
    calendar->setAttribute(Qt::WA_DeleteOnClose);
    calendar->setDateRange(kFirstSelectableDay, QDate::currentDate());
    calendar->setSelectedDate(day_.value_or(QDate::currentDate()));
    // Bound to clicked, so moving through the calendar with the arrow keys does not change the
    // filter.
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
    // Called on every rebuild, thus on each change of the search text, so the source has to be
    // callable for as long as the dialog lives and quick to answer.
    model_->setRows(source_(), query_, day_);
    list_->scrollToTop();
    const bool empty = model_->rowCount() == 0;
    list_->setVisible(!empty);
    empty_->setVisible(empty);
    // With neither filter set there are no messages at all; with a search or a day set, the text
    // says that nothing matched.
    empty_->setText(QStringLiteral("\u2298\n") +
                    app::tr(query_.isEmpty() && !day_ ? QStringLiteral("im.chatHistoryEmpty")
                                                      : QStringLiteral("im.chatHistoryNoMatch")));
    // Counts the rows left in the model, so filters that leave 3 messages show 3 and not the size
    // of the conversation.
    footer_->setText(app::tr(QStringLiteral("im.chatHistoryTotal")) + QStringLiteral(": ") +
                     QString::number(model_->rowCount()));
}

QList<qint64> ChatHistoryDialog::listedIds() const { return model_->ids(); }

// In the coordinates of the list's viewport; empty when |id| is not among the listed rows.
std::optional<QRect> ChatHistoryDialog::messageRect(qint64 id) const {
    const int row = model_->rowOf(id);
    if (row < 0) return std::nullopt;
    return static_cast<const HistoryListView*>(list_)->messageRect(model_->index(row));
}

// The close request goes out before the choice, so the overlay is told to finish before the
// caller's callback runs. A handler of closeRequested must not delete the dialog on the spot,
// since this method emits from it once more.
void ChatHistoryDialog::choose(const QModelIndex& index) {
    if (!index.isValid()) return;
    const qint64 id = model_->data(index, ChatHistoryModel::kIdRole).toLongLong();
    emit closeRequested();
    emit messageChosen(id);
}

// |onChosen| is called without a check, so it must hold a function; it does not run when the
// dialog is closed without a choice.
void ChatHistoryDialog::open(QWidget* context, Source source,
                             std::function<void(qint64)> onChosen) {
    auto* dialog = new ChatHistoryDialog(std::move(source));
    QPointer<ModalOverlay> overlay = new ModalOverlay(context, dialog, kSize, true);
    // Closing can be requested more than once, so the overlay is finished only if it still exists
    // and has not finished already.
    connect(dialog, &ChatHistoryDialog::closeRequested, overlay, [overlay] {
        if (overlay && !overlay->isFinished()) overlay->finish(0);
    });
    connect(dialog, &ChatHistoryDialog::messageChosen, dialog,
            [onChosen = std::move(onChosen)](qint64 id) { onChosen(id); });
    overlay->open();
}

}  // namespace app
