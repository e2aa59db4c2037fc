/*
 * Shows a modal contact picker whose rows are built on demand, and returns the picked ids to the
 * awaiting caller of show(). listUsers() turns the directory and the search text into row
 * descriptions for a LazyRowColumn, and showList() then chooses the loading, empty or rows page.
 * The picks live in selection_, apart from the rows, so rows may come and go without losing a
 * tick. A toggle updates the count and the one row concerned and does not list the users again.
 */
#include "features/meeting/widgets/invite/contact_picker_dialog.h"

#include <QCoroFuture>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <memory>

#include "core/theme/app_theme.h"
#include "engine/state/provider_container.h"
#include "engine/state/watch.h"
#include "features/contact/providers/contact_notifier.h"
#include "features/meeting/widgets/invite/checkable_person_row.h"
#include "features/meeting/widgets/invite/picker_style.h"
#include "shared/widgets/avatar_widget.h"
#include "shared/widgets/close_button.h"
#include "shared/widgets/lazy_row_column.h"
#include "shared/widgets/modal_overlay.h"

namespace app {

namespace {

constexpr int kResultConfirm = 1;
constexpr int kResultCancel = 0;
const auto kTitle = QStringLiteral("邀请参会人");
const auto kHint = QStringLiteral("搜索姓名/手机号/部门");
const auto kNoContacts = QStringLiteral("暂无联系人");
const auto kCancel = QStringLiteral("取消");
const auto kConfirm = QStringLiteral("确定");
constexpr size_t kRowSeed = 0x7069636b;

}  // namespace

// The caller gets either a list with at least one id or nullopt, which stands for a cancel and for
// an empty choice alike.
QCoro::Task<std::optional<QList<qint64>>> ContactPickerDialog::show(
    QWidget* context, engine::ProviderContainer& container, QSet<qint64> existingIds) {
    auto* dialog = new ContactPickerDialog(container, std::move(existingIds));
    QPointer<ModalOverlay> overlay = new ModalOverlay(context, dialog, kWidth, true);
    // The connection has the overlay as its context object and ends with it, so the raw pointer in
    // the lambda is not used after the overlay is destroyed.
    connect(dialog, &ContactPickerDialog::confirmed, overlay,
            [o = overlay.data()] { o->finish(kResultConfirm); });
    connect(dialog, &ContactPickerDialog::cancelled, overlay,
            [o = overlay.data()] { o->finish(kResultCancel); });
    // Read before the overlay goes, while the dialog still exists.
    auto chosen = std::make_shared<QList<qint64>>();
    // The list is shared between this slot and the suspended coroutine, which reads it after the
    // dialog may have gone.
    connect(dialog, &ContactPickerDialog::confirmed, dialog,
            [dialog, chosen] { *chosen = dialog->selectedIds(); });
    overlay->open();
    dialog->search_->setFocus();
    QFuture<int> finished = overlay->result();
    const int result = co_await finished;
    if (result != kResultConfirm || chosen->isEmpty()) co_return std::nullopt;
    co_return *chosen;
}

ContactPickerDialog::ContactPickerDialog(engine::ProviderContainer& container,
                                         QSet<qint64> existingIds, QWidget* parent)
    : QWidget(parent), container_(container), existingIds_(std::move(existingIds)) {
    stylePickerCard(this, QStringLiteral("contactPickerDialog"), kRadius);
    setFixedHeight(kHeight);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 12, 0, 12);
    column->setSpacing(8);

    const PickerHeader header = makePickerHeader(kTitle, nullptr, this);
    header.close->setObjectName(QStringLiteral("pickerClose"));
    connect(header.close, &CloseButton::clicked, this, &ContactPickerDialog::cancelled);
    close_ = header.close;
    column->addLayout(header.layout);

    search_ = makePickerSearch(QStringLiteral("pickerSearch"), this);
    search_->setPlaceholderText(kHint);
    // A new search changes neither the selection nor the count, so showCount() is not needed here.
    connect(search_, &QLineEdit::textChanged, this, [this] {
        listUsers();
        showList();
    });
    auto* searchRow = new QHBoxLayout;
    searchRow->setContentsMargins(16, 0, 16, 0);
    searchRow->addWidget(search_);
    column->addLayout(searchRow);

    list_ = new QStackedWidget(this);
    loadingView_ = makePickerLoadingView(list_);
    emptyView_ = makePickerEmptyView(kNoContacts, list_);
    rows_ = new LazyRowColumn;
    scroll_ = makePickerScroll(rows_, QStringLiteral("pickerRows"), list_);
    // The height of a row, with the department line or without it.
    for (const bool withDept : {false, true})
        rowHeights_[withDept] = CheckablePersonRow::heightFor(kAvatarSize, withDept);
    list_->addWidget(loadingView_);
    list_->addWidget(emptyView_);
    list_->addWidget(scroll_);
    column->addWidget(list_, 1);

    column->addWidget(makePickerRule(this));
    const PickerFooter footer = makePickerFooter(kCancel, kConfirm, this);
    count_ = footer.count;
    cancel_ = footer.cancel;
    confirm_ = footer.confirm;
    cancel_->setObjectName(QStringLiteral("pickerCancel"));
    confirm_->setObjectName(QStringLiteral("pickerConfirm"));
    connect(cancel_, &QPushButton::clicked, this, &ContactPickerDialog::cancelled);
    connect(confirm_, &QPushButton::clicked, this, [this] {
        // Holds the rule that confirmed() means at least one pick, beside the disabled state that
        // showCount() gives the button.
        if (selection_.userCount() > 0) emit confirmed();
    });
    column->addLayout(footer.layout);
    setTabOrder(search_, cancel_);

    engine::watch(container_, contactProvider, this,
                  [this](const ContactState& previous, const ContactState& next) {
                      onContactsChanged(previous, next);
                  });
    // First fill from the present state. listUsers() has to run before showList(), which looks at
    // shownIds_ to choose between the empty page and the rows.
    showCount();
    listUsers();
    showList();
    // After the first frame: the directory is fetched afresh at every opening.
    QTimer::singleShot(0, this, [this] { container_.read(contactProvider).refresh(); });
}

// The row keeps its widget, and with it the keyboard focus. A user without a built row needs no
// update here, since makeRow() reads the tick from selection_ when the row is made.
void ContactPickerDialog::toggleUser(qint64 id) {
    if (isDisabled(id)) return;
    selection_.toggleUser(id);
    showCount();
    if (CheckablePersonRow* row = rowFor(id)) row->setChecked(selection_.hasUser(id));
}

// Returns nullptr for a user whose row is not built. The cast relies on makeRow() giving the name
// "pickerRow" to CheckablePersonRow widgets only, and the search relies on rows being direct
// children of rows_.
CheckablePersonRow* ContactPickerDialog::rowFor(qint64 id) const {
    for (QWidget* row :
         rows_->findChildren<QWidget*>(QStringLiteral("pickerRow"), Qt::FindDirectChildrenOnly)) {
        if (row->property("userId").toLongLong() == id) return static_cast<CheckablePersonRow*>(row);
    }
    return nullptr;
}

void ContactPickerDialog::showCount() {
    const int count = selection_.userCount();
    count_->setText(QStringLiteral("已选 ") + QString::number(count) + QStringLiteral(" 人"));
    confirm_->setEnabled(count > 0);
}

// Picks outside the current search count too: with users 3 and 7 ticked and only 3 listed, both
// ids are returned.
QList<qint64> ContactPickerDialog::selectedIds() const {
    return selection_.result(QString()).userIds;
}

// shownIds_ stays filled while the loading page covers the rows, so the page is checked first and
// a covered list reports no ids.
QList<qint64> ContactPickerDialog::shownIds() const {
    return list_->currentWidget() == scroll_ ? shownIds_ : QList<qint64>{};
}

// Reads the page on display, so the answer changes only when showList() switches the stack.
QString ContactPickerDialog::listState() const {
    if (list_->currentWidget() == loadingView_) return QStringLiteral("loading");
    if (list_->currentWidget() == emptyView_) return QStringLiteral("empty");
    return QStringLiteral("rows");
}

void ContactPickerDialog::onContactsChanged(const ContactState& previous,
                                            const ContactState& next) {
    // The groups of the conversation list are not in this list.
    if (!previous.sameDirectoryAs(next)) listUsers();
    // Runs even if the directory is the same, because isLoading may have changed by itself.
    showList();
}

// Replaces listed_, shownIds_ and the row descriptions together; index i means the same user in
// all three. The earlier builders index listed_ as well, so no row may be built between its
// replacement and setRows().
void ContactPickerDialog::listUsers() {
    listed_ = container_.read(contactProvider).searchUsers(search_->text().trimmed());
    shownIds_.clear();
    shownIds_.reserve(listed_.size());
    QList<LazyRowColumn::Row> rows;
    rows.reserve(listed_.size());
    for (qsizetype i = 0; i < listed_.size(); ++i) {
        // The heights were measured in the constructor and are indexed by a bool: a department
        // "Sales" picks rowHeights_[true], an empty one rowHeights_[false].
        const ContactUserModel& user = listed_.at(i);
        shownIds_.append(user.id);
        // A built row follows the ticks itself: the key holds what the directory says of the user.
        // Rows are built only from the list they were made with, which listed_ holds until the next.
        rows.append({.height = rowHeights_[!user.deptName.isEmpty()],
                     .key = qHashMulti(kRowSeed, user.id, user.name, user.avatarUrl, user.deptName),
                     .build = [this, i](QWidget* parent) { return makeRow(listed_.at(i), parent); }});
    }
    rows_->setRows(std::move(rows));
}

void ContactPickerDialog::showList() {
    // Loading comes before the emptiness test, so a directory still being fetched is not reported
    // as having no contacts.
    if (container_.readState(contactProvider).isLoading) {
        list_->setCurrentWidget(loadingView_);
    } else {
        list_->setCurrentWidget(shownIds_.isEmpty() ? static_cast<QWidget*>(emptyView_) : scroll_);
    }
}

// Runs when a row is needed, which may be long after listUsers(), so it takes the tick from
// selection_ at that moment. The callback copies the id, since |user| refers into listed_ and the
// row may outlast that list.
QWidget* ContactPickerDialog::makeRow(const ContactUserModel& user, QWidget* parent) {
    // Members already in the meeting are greyed.
    auto* row = new CheckablePersonRow(
        selection_.hasUser(user.id), isDisabled(user.id),
        new AvatarWidget(user.name, user.avatarUrl, kAvatarSize, AvatarShape::circle), user.name,
        user.deptName, [this, id = user.id] { toggleUser(id); }, parent);
    // rowFor() finds the row again by this name and the userId property; a change here has to be
    // made there too.
    row->setObjectName(QStringLiteral("pickerRow"));
    row->setProperty("userId", user.id);
    return row;
}

}  // namespace app
