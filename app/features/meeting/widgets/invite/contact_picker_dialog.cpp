#include "features/meeting/widgets/invite/contact_picker_dialog.h"

#include <QCoroFuture>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "core/theme/app_theme.h"
#include "engine/state/provider_container.h"
#include "engine/state/watch.h"
#include "features/contact/providers/contact_notifier.h"
#include "features/meeting/widgets/invite/checkable_person_row.h"
#include "features/meeting/widgets/invite/picker_style.h"
#include "shared/widgets/avatar_widget.h"
#include "shared/widgets/close_button.h"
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

}  // namespace

QCoro::Task<std::optional<QList<qint64>>> ContactPickerDialog::show(
    QWidget* context, engine::ProviderContainer& container, QSet<qint64> existingIds) {
    auto* dialog = new ContactPickerDialog(container, std::move(existingIds));
    QPointer<ModalOverlay> overlay = new ModalOverlay(context, dialog, kWidth, true);
    connect(dialog, &ContactPickerDialog::confirmed, overlay,
            [o = overlay.data()] { o->finish(kResultConfirm); });
    connect(dialog, &ContactPickerDialog::cancelled, overlay,
            [o = overlay.data()] { o->finish(kResultCancel); });
    // Read before the overlay goes, while the dialog still exists.
    auto chosen = std::make_shared<QList<qint64>>();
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

    auto* header = new QHBoxLayout;
    header->setContentsMargins(20, 0, 12, 0);
    header->addWidget(makePickerTitle(kTitle, this), 1);
    auto* close = new CloseButton(14, this);
    close->setObjectName(QStringLiteral("pickerClose"));
    close->setFocusPolicy(Qt::NoFocus);
    connect(close, &CloseButton::clicked, this, &ContactPickerDialog::cancelled);
    close_ = close;
    header->addWidget(close);
    column->addLayout(header);

    search_ = makePickerSearch(QStringLiteral("pickerSearch"), this);
    search_->setPlaceholderText(kHint);
    connect(search_, &QLineEdit::textChanged, this, [this] { rebuild(); });
    auto* searchRow = new QHBoxLayout;
    searchRow->setContentsMargins(16, 0, 16, 0);
    searchRow->addWidget(search_);
    column->addLayout(searchRow);

    list_ = new QStackedWidget(this);
    loadingView_ = makePickerLoadingView(list_);
    emptyView_ = makePickerEmptyView(kNoContacts, list_);
    QScrollArea* scroll =
        makePickerRowsScroll(QStringLiteral("pickerRows"), &rowsHost_, &rows_, list_);
    list_->addWidget(loadingView_);
    list_->addWidget(emptyView_);
    list_->addWidget(scroll);
    column->addWidget(list_, 1);

    column->addWidget(makePickerRule(this));
    auto* footer = new QHBoxLayout;
    footer->setContentsMargins(20, 4, 16, 0);
    count_ = makePickerCount(this);
    footer->addWidget(count_, 1);
    cancel_ = new QPushButton(kCancel, this);
    confirm_ = new QPushButton(kConfirm, this);
    cancel_->setObjectName(QStringLiteral("pickerCancel"));
    confirm_->setObjectName(QStringLiteral("pickerConfirm"));
    stylePickerCancel(cancel_);
    stylePickerConfirm(confirm_);
    connect(cancel_, &QPushButton::clicked, this, &ContactPickerDialog::cancelled);
    connect(confirm_, &QPushButton::clicked, this, [this] {
        if (selection_.userCount() > 0) emit confirmed();
    });
    footer->addWidget(cancel_);
    footer->addWidget(confirm_);
    column->addLayout(footer);
    setTabOrder(search_, cancel_);
    setTabOrder(cancel_, confirm_);

    engine::watch(container_, contactProvider, this, [this](const ContactState&) { rebuild(); });
    rebuild();
    // After the first frame: the directory is fetched afresh at every opening.
    QTimer::singleShot(0, this, [this] { container_.read(contactProvider).refresh(); });
}

void ContactPickerDialog::toggleUser(qint64 id) {
    if (isDisabled(id)) return;
    selection_.toggleUser(id);
    showCount();
    if (CheckablePersonRow* row = shownRows_.value(id)) row->setChecked(selection_.hasUser(id));
}

void ContactPickerDialog::showCount() {
    const int count = selection_.userCount();
    count_->setText(QStringLiteral("已选 ") + QString::number(count) + QStringLiteral(" 人"));
    confirm_->setEnabled(count > 0);
}

QList<qint64> ContactPickerDialog::selectedIds() const {
    return selection_.result(QString()).userIds;
}

QString ContactPickerDialog::listState() const {
    if (list_->currentWidget() == loadingView_) return QStringLiteral("loading");
    if (list_->currentWidget() == emptyView_) return QStringLiteral("empty");
    return QStringLiteral("rows");
}

void ContactPickerDialog::rebuild() {
    showCount();
    while (QLayoutItem* item = rows_->takeAt(0)) {
        if (QWidget* w = item->widget()) w->deleteLater();
        delete item;
    }
    shownIds_.clear();
    shownRows_.clear();
    ContactNotifier& contacts = container_.read(contactProvider);
    if (container_.readState(contactProvider).isLoading) {
        list_->setCurrentWidget(loadingView_);
        return;
    }
    for (const ContactUserModel& u : contacts.searchUsers(search_->text().trimmed())) {
        // Members already in the meeting are greyed.
        auto* row = new CheckablePersonRow(
            selection_.hasUser(u.id), isDisabled(u.id),
            new AvatarWidget(u.name, u.avatarUrl, kAvatarSize, AvatarShape::circle), u.name,
            u.deptName, [this, id = u.id] { toggleUser(id); }, rowsHost_);
        row->setObjectName(QStringLiteral("pickerRow"));
        row->setProperty("userId", u.id);
        rows_->addWidget(row);
        shownIds_.append(u.id);
        shownRows_.insert(u.id, row);
    }
    rows_->addStretch(1);
    list_->setCurrentWidget(shownIds_.isEmpty() ? static_cast<QWidget*>(emptyView_)
                                                : list_->widget(2));
}

}  // namespace app
