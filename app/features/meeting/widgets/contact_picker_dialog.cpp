/*
 * Lets the user pick contacts in a modal dialog and hands the picked ids back to an awaiting
 * caller. show() puts the dialog in a ModalOverlay, suspends until the overlay finishes, and
 * returns the ids or nullopt. Inside the dialog the picks live in selection_, apart from the row
 * widgets. A tap on a row, a change of the search text and a change of the contact state lead to
 * rebuild(), which throws the rows away and makes new ones from the provider, the search text and
 * selection_.
 */
#include "features/meeting/widgets/contact_picker_dialog.h"

#include <QCheckBox>
#include <QCoroFuture>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

#include "core/theme/app_theme.h"
#include "engine/state/provider_container.h"
#include "engine/state/watch.h"
#include "features/contact/providers/contact_notifier.h"
#include "shared/widgets/avatar_widget.h"
#include "shared/widgets/busy_spinner.h"
#include "shared/widgets/close_button.h"
#include "shared/widgets/elided_label.h"
#include "shared/widgets/modal_overlay.h"

namespace app {

namespace {

// Codes passed through the overlay's finish(). show() tests only for the confirm code, so another
// value counts as a cancel.
constexpr int kResultConfirm = 1;
constexpr int kResultCancel = 0;
constexpr int kTitleSize = 17;
constexpr int kNameSize = 14;
constexpr int kDeptSize = 12;
const auto kTitle = QStringLiteral("邀请参会人");
const auto kHint = QStringLiteral("搜索姓名/手机号/部门");
const auto kNoContacts = QStringLiteral("暂无联系人");
const auto kCancel = QStringLiteral("取消");
const auto kConfirm = QStringLiteral("确定");

// Style sheet form of a colour. name() gives #rrggbb and drops the alpha: 0x80112233 becomes
// #112233.
QString rgb(QRgb color) {
    return QColor::fromRgba(color).name();
}

QFont sized(int pixels) {
    QFont font;
    font.setPixelSize(pixels);
    return font;
}

// A user's row: check box, avatar, name and department. A tap anywhere toggles, unless the row
// is disabled.
class PickerRow : public QWidget {
public:
    // The row keeps no selection of its own: |checked| sets the box once, and a later change
    // arrives as a new row from rebuild().
    PickerRow(const ContactUserModel& user, bool checked, bool disabled,
              std::function<void()> toggle, QWidget* parent)
        : QWidget(parent), toggle_(std::move(toggle)), disabled_(disabled) {
        setObjectName(QStringLiteral("pickerRow"));
        setProperty("userId", user.id);
        if (!disabled) setCursor(Qt::PointingHandCursor);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(16, 6, 16, 6);
        row->setSpacing(10);
        auto* box = new QCheckBox(this);
        box->setChecked(checked && !disabled);
        box->setEnabled(!disabled);
        // Keeps the boxes out of the Tab order, so a long list puts no stop per row between the
        // search field and the buttons.
        box->setFocusPolicy(Qt::NoFocus);
        // The box takes its own mouse events, so a click on it does not reach the row's release
        // handler as well, which would toggle twice.
        connect(box, &QCheckBox::clicked, this, [this] { toggle_(); });
        row->addWidget(box);
        row->addWidget(new AvatarWidget(user.name, user.avatarUrl, ContactPickerDialog::kAvatarSize,
                                        AvatarShape::circle, this));
        auto* text = new QVBoxLayout;
        text->setSpacing(2);
        // Members already in the meeting are greyed.
        text->addWidget(new ElidedLabel(
            user.name, sized(kNameSize),
            QColor::fromRgba(disabled ? AppTheme::kTextTertiary : AppTheme::kTextPrimary),
            Qt::AlignLeft | Qt::AlignVCenter, this));
        if (!user.deptName.isEmpty())
            text->addWidget(new ElidedLabel(user.deptName, sized(kDeptSize),
                                            QColor::fromRgba(AppTheme::kTextTertiary),
                                            Qt::AlignLeft | Qt::AlignVCenter, this));
        row->addLayout(text, 1);
    }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override {
        QWidget::mouseReleaseEvent(event);
        // This comes last because it leads to rebuild(), which discards this very row; the row
        // lives on only until its deferred deletion.
        if (!disabled_) toggle_();
    }

private:
    std::function<void()> toggle_;
    bool disabled_;
};

}  // namespace

// Resolves to nullopt on cancel, and never to an empty list. The body runs at once up to co_await,
// so the overlay has been opened by the time the caller holds the task.
QCoro::Task<std::optional<QList<qint64>>> ContactPickerDialog::show(
    QWidget* context, engine::ProviderContainer& container, QSet<qint64> existingIds) {
    auto* dialog = new ContactPickerDialog(container, std::move(existingIds));
    QPointer<ModalOverlay> overlay = new ModalOverlay(context, dialog, kWidth, true);
    // The overlay is the context object, so the connection, and the raw pointer in the lambda with
    // it, goes when the overlay is destroyed.
    connect(dialog, &ContactPickerDialog::confirmed, overlay,
            [o = overlay.data()] { o->finish(kResultConfirm); });
    connect(dialog, &ContactPickerDialog::cancelled, overlay,
            [o = overlay.data()] { o->finish(kResultCancel); });
    // Read before the overlay goes, while the dialog still exists.
    auto chosen = std::make_shared<QList<qint64>>();
    // The slot and the coroutine share the list, so the coroutine can still read it once the
    // dialog is gone.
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
    setObjectName(QStringLiteral("contactPickerDialog"));
    // A plain QWidget subclass does not paint a style sheet background without this attribute.
    setAttribute(Qt::WA_StyledBackground);
    // The id selector keeps the white background and the rounded corners off the child widgets.
    setStyleSheet(
        QStringLiteral("#contactPickerDialog{background:white;border-radius:%1px;}").arg(kRadius));
    setFixedHeight(kHeight);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 12, 0, 12);
    column->setSpacing(8);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(20, 0, 12, 0);
    auto* title = new QLabel(kTitle, this);
    title->setStyleSheet(QStringLiteral("font-size:%1px;font-weight:600;color:%2;")
                             .arg(kTitleSize)
                             .arg(rgb(AppTheme::kTextPrimary)));
    header->addWidget(title, 1);
    auto* close = new CloseButton(14, this);
    close->setObjectName(QStringLiteral("pickerClose"));
    close->setFocusPolicy(Qt::NoFocus);
    connect(close, &CloseButton::clicked, this, &ContactPickerDialog::cancelled);
    close_ = close;
    header->addWidget(close);
    column->addLayout(header);

    search_ = new QLineEdit(this);
    search_->setObjectName(QStringLiteral("pickerSearch"));
    search_->setPlaceholderText(kHint);
    search_->addAction(style()->standardIcon(QStyle::SP_FileDialogContentsView),
                       QLineEdit::LeadingPosition);
    connect(search_, &QLineEdit::textChanged, this, [this] { rebuild(); });
    auto* searchRow = new QHBoxLayout;
    searchRow->setContentsMargins(16, 0, 16, 0);
    searchRow->addWidget(search_);
    column->addLayout(searchRow);

    list_ = new QStackedWidget(this);
    loadingView_ = new QWidget(list_);
    auto* ll = new QVBoxLayout(loadingView_);
    ll->addWidget(new BusySpinner(28, QColor::fromRgba(AppTheme::kPrimary), 16, 12, loadingView_),
                  0, Qt::AlignCenter);
    emptyView_ = new QLabel(kNoContacts, list_);
    emptyView_->setAlignment(Qt::AlignCenter);
    emptyView_->setStyleSheet(
        QStringLiteral("color:%1;font-size:14px;").arg(rgb(AppTheme::kTextTertiary)));
    auto* scroll = new QScrollArea(list_);
    scroll->setFrameShape(QFrame::NoFrame);
    // Ties the width of the rows to the viewport; with the horizontal bar off, wider rows could
    // not be scrolled into view.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    rowsHost_ = new QWidget;
    rowsHost_->setObjectName(QStringLiteral("pickerRows"));
    rowsHost_->setStyleSheet(QStringLiteral("#pickerRows{background:white;}"));
    rows_ = new QVBoxLayout(rowsHost_);
    rows_->setContentsMargins(0, 0, 0, 0);
    rows_->setSpacing(0);
    scroll->setWidget(rowsHost_);
    // The order counts: rebuild() reaches the scroll area as page 2, after loading as page 0 and
    // empty as page 1.
    list_->addWidget(loadingView_);
    list_->addWidget(emptyView_);
    list_->addWidget(scroll);
    column->addWidget(list_, 1);

    auto* line = new QWidget(this);
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("background:%1;").arg(rgb(AppTheme::kDivider)));
    column->addWidget(line);
    auto* footer = new QHBoxLayout;
    footer->setContentsMargins(20, 4, 16, 0);
    count_ = new QLabel(this);
    count_->setStyleSheet(QStringLiteral("color:%1;font-size:13px;").arg(rgb(AppTheme::kTextBody)));
    footer->addWidget(count_, 1);
    cancel_ = new QPushButton(kCancel, this);
    confirm_ = new QPushButton(kConfirm, this);
    cancel_->setObjectName(QStringLiteral("pickerCancel"));
    confirm_->setObjectName(QStringLiteral("pickerConfirm"));
    cancel_->setStyleSheet(
        QStringLiteral(
            "QPushButton{background:white;color:%1;border:1px solid %2;border-radius:8px;"
            "padding:8px 20px;min-height:20px;}")
            .arg(rgb(AppTheme::kTextSecondary), rgb(AppTheme::kDivider)));
    confirm_->setStyleSheet(
        QStringLiteral(
            "QPushButton{background:%1;color:white;border:none;border-radius:8px;padding:8px 20px;"
            "min-height:22px;}"
            "QPushButton:disabled{background:%2;}")
            .arg(rgb(AppTheme::kPrimary), rgb(AppTheme::kPrimaryDisabled)));
    connect(cancel_, &QPushButton::clicked, this, &ContactPickerDialog::cancelled);
    connect(confirm_, &QPushButton::clicked, this, [this] {
        // The button is disabled at a count of zero; the check also keeps confirmed() from going
        // out with nothing selected.
        if (selection_.userCount() > 0) emit confirmed();
    });
    footer->addWidget(cancel_);
    footer->addWidget(confirm_);
    column->addLayout(footer);
    setTabOrder(search_, cancel_);
    setTabOrder(cancel_, confirm_);

    // The watch covers later changes of the contacts; the direct call after it fills the dialog
    // from the state as it is now.
    engine::watch(container_, contactProvider, this, [this](const ContactState&) { rebuild(); });
    rebuild();
    // After the first frame: the directory is fetched afresh at every opening.
    QTimer::singleShot(0, this, [this] { container_.read(contactProvider).refresh(); });
}

// Changes selection_ first and then redraws from it. Ids that isDisabled() reports are ignored, so
// they cannot enter the selection this way.
void ContactPickerDialog::toggleUser(qint64 id) {
    if (isDisabled(id)) return;
    selection_.toggleUser(id);
    rebuild();
}

// Includes picks that the current search hides: tick user 7, then type a text that does not match,
// and 7 is still returned, since rebuild() only reads selection_.
QList<qint64> ContactPickerDialog::selectedIds() const {
    return selection_.result(QString()).userIds;
}

// Told from the page on display, not from the provider; a page other than the first two counts as
// rows.
QString ContactPickerDialog::listState() const {
    if (list_->currentWidget() == loadingView_) return QStringLiteral("loading");
    if (list_->currentWidget() == emptyView_) return QStringLiteral("empty");
    return QStringLiteral("rows");
}

void ContactPickerDialog::rebuild() {
    // Count and button are set before the loading check, so they match the selection while the
    // list is loading too.
    const int count = selection_.userCount();
    count_->setText(QStringLiteral("已选 ") + QString::number(count) + QStringLiteral(" 人"));
    confirm_->setEnabled(count > 0);
    // takeAt() hands over the layout item, but deleting that does not delete its widget, so both
    // are freed here. The stretch at the end has no widget. deleteLater() is needed because the
    // call may come from the mouse handler of one of these rows.
    while (QLayoutItem* item = rows_->takeAt(0)) {
        if (QWidget* w = item->widget()) w->deleteLater();
        delete item;
    }
    shownIds_.clear();
    ContactNotifier& contacts = container_.read(contactProvider);
    // At this point the old rows are out of the layout and shownIds_ is empty, so a loading dialog
    // lists nobody.
    if (container_.readState(contactProvider).isLoading) {
        list_->setCurrentWidget(loadingView_);
        return;
    }
    // Blanks around the search text do not count, and a text of blanks alone searches like an
    // empty field.
    for (const ContactUserModel& u : contacts.searchUsers(search_->text().trimmed())) {
        rows_->addWidget(new PickerRow(
            u, selection_.hasUser(u.id), isDisabled(u.id), [this, id = u.id] { toggleUser(id); },
            rowsHost_));
        shownIds_.append(u.id);
    }
    // Takes up the spare height, so that a few rows stay together at the top.
    rows_->addStretch(1);
    // The ids are asked, not the layout, which holds the stretch even without a row. An empty
    // directory and a search without a match end on the same label.
    list_->setCurrentWidget(shownIds_.isEmpty() ? static_cast<QWidget*>(emptyView_)
                                                : list_->widget(2));
}

}  // namespace app
