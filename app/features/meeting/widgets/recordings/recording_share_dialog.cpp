/*
 * Runs the share picker: show() puts the dialog in a modal overlay, waits for its result code and
 * hands back the choice. The ticks live in selection_, apart from the rows, so they survive
 * searching, switching tabs and rows being rebuilt. A new query, another tab or a directory change
 * leads to relist(), which filters the directory, describes the rows and picks the loading, empty
 * or rows page. A tick goes the other way: it changes selection_, then the counts, then the one
 * row on screen. The constructor must create all the widgets before its first relist().
 */
#include "features/meeting/widgets/recordings/recording_share_dialog.h"

#include <QCoroFuture>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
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
#include "features/meeting/widgets/invite/checkable_person_row.h"
#include "features/meeting/widgets/invite/picker_style.h"
#include "features/meeting/widgets/recordings/recording_share_tab.h"
#include "shared/widgets/avatar_widget.h"
#include "shared/widgets/close_button.h"
#include "shared/widgets/lazy_row_column.h"
#include "shared/widgets/modal_overlay.h"
#include "shared/widgets/plain_label.h"

namespace app {

namespace {

// Only this code counts as a send; show() treats any other result as no choice.
constexpr int kResultSend = 1;
constexpr int kResultCancel = 0;
constexpr int kMessageLineHeight = 22;
const auto kTitle = QStringLiteral("分享录像");
const auto kContactsLabel = QStringLiteral("联系人");
const auto kGroupsLabel = QStringLiteral("群聊");
const auto kContactsHint = QStringLiteral("搜索姓名/手机号/部门");
const auto kGroupsHint = QStringLiteral("搜索群名称");
const auto kNoGroups = QStringLiteral("暂无群组");
const auto kNoContacts = QStringLiteral("暂无联系人");
const auto kMessageHint = QStringLiteral("留言（可选）");
const auto kCancel = QStringLiteral("取消");
const auto kSend = QStringLiteral("发送");
// The seeds start the row key hashes at different values, so a contact and a group with the same
// id and name do not pass for the same row when the tab changes.
constexpr size_t kUserRowSeed = 0x73687275;
constexpr size_t kGroupRowSeed = 0x73687267;

// A blue group glyph (two heads) on a light blue disc.
QLabel* groupDisc(QWidget* parent) {
    const int size = RecordingShareDialog::kAvatarSize;
    const qreal dpr = parent->devicePixelRatioF();
    // The pixmap is sized in device pixels: 32 at a ratio of 1.5 gives 48 by 48. With the ratio
    // set on it, the drawing below still uses coordinates from 0 to 32.
    QPixmap pixmap(QSize(size, size) * dpr);
    pixmap.setDevicePixelRatio(dpr);
    // A new pixmap holds undefined pixels, so the corners outside the disc must be cleared.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgba(RecordingShareDialog::kGroupDisc));
    p.drawEllipse(QRectF(0, 0, size, size));
    p.setBrush(QColor::fromRgba(AppTheme::kPrimary));
    p.drawEllipse(QRectF(8, 8, 7, 7));
    p.drawEllipse(QRectF(17, 8, 7, 7));
    // Pie angles are in sixteenths of a degree, so 180 * 16 is a half turn from the right-hand
    // side over the top. Only the upper half of the 12 high box is filled, which makes shoulders
    // from y 16 to 22.
    p.drawPie(QRectF(5, 16, 13, 12), 0, 180 * 16);
    p.drawPie(QRectF(14, 16, 13, 12), 0, 180 * 16);
    // Painting must end before the pixmap is handed to the label.
    p.end();
    auto* label = new PlainLabel(parent);
    label->setFixedSize(size, size);
    label->setPixmap(pixmap);
    return label;
}

}  // namespace

QCoro::Task<std::optional<RecordingShareResult>> RecordingShareDialog::show(
    QWidget* context, engine::ProviderContainer& container) {
    auto* dialog = new RecordingShareDialog(container);
    QPointer<ModalOverlay> overlay = new ModalOverlay(context, dialog, kWidth, true);
    // The overlay is the context object, so the connection goes with it and the raw pointer in the
    // lambda is not used after its death.
    connect(dialog, &RecordingShareDialog::sent, overlay,
            [o = overlay.data()] { o->finish(kResultSend); });
    connect(dialog, &RecordingShareDialog::cancelled, overlay,
            [o = overlay.data()] { o->finish(kResultCancel); });
    // The result is read before the overlay goes, while the dialog still exists.
    auto chosen = std::make_shared<RecordingShareResult>();
    // The lambda and the waiting coroutine share ownership of the result, so it outlives the
    // dialog that filled it.
    connect(dialog, &RecordingShareDialog::sent, dialog,
            [dialog, chosen] { *chosen = dialog->result(); });
    overlay->open();
    dialog->search_->setFocus();
    QFuture<int> finished = overlay->result();
    // After the wait the dialog and overlay may be gone, so only the result code and the shared
    // copy are used from here on.
    const int result = co_await finished;
    if (result != kResultSend) co_return std::nullopt;
    co_return *chosen;
}

RecordingShareDialog::RecordingShareDialog(engine::ProviderContainer& container, QWidget* parent)
    : QWidget(parent), container_(container) {
    stylePickerCard(this, QStringLiteral("recordingShareDialog"), kRadius);
    setFixedHeight(kHeight);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 12, 0, 12);
    column->setSpacing(8);

    auto* icon = new PlainLabel(this);
    icon->setPixmap(style()->standardIcon(QStyle::SP_ArrowForward).pixmap(20, 20));
    const PickerHeader header = makePickerHeader(kTitle, icon, this);
    header.close->setObjectName(QStringLiteral("shareClose"));
    connect(header.close, &CloseButton::clicked, this, &RecordingShareDialog::cancelled);
    column->addLayout(header.layout);

    auto* tabs = new QHBoxLayout;
    contactTab_ = new RecordingShareTab(kContactsLabel, this);
    groupTab_ = new RecordingShareTab(kGroupsLabel, this);
    contactTab_->setObjectName(QStringLiteral("shareContactsTab"));
    groupTab_->setObjectName(QStringLiteral("shareGroupsTab"));
    connect(contactTab_, &RecordingShareTab::clicked, this, [this] { setActiveTab(Contacts); });
    connect(groupTab_, &RecordingShareTab::clicked, this, [this] { setActiveTab(Groups); });
    tabs->addWidget(contactTab_, 1);
    tabs->addWidget(groupTab_, 1);
    column->addLayout(tabs);

    search_ = makePickerSearch(QStringLiteral("shareSearch"), this);
    // Each edit filters the whole directory again, with no delay; the row keys keep this cheap by
    // letting unchanged rows stay.
    connect(search_, &QLineEdit::textChanged, this, [this] { relist(); });
    auto* searchRow = new QHBoxLayout;
    searchRow->setContentsMargins(16, 0, 16, 0);
    searchRow->addWidget(search_);
    column->addLayout(searchRow);

    // The three pages share one place in the layout, so switching between them moves nothing else
    // in the dialog.
    list_ = new QStackedWidget(this);
    loadingView_ = makePickerLoadingView(list_);
    emptyView_ = makePickerEmptyView(QString(), list_);
    rows_ = new LazyRowColumn;
    scroll_ = makePickerScroll(rows_, QStringLiteral("shareRows"), list_);
    // The height of a row, with the grey line under the name or without it.
    for (const bool withLine : {false, true})
        rowHeights_[withLine] = CheckablePersonRow::heightFor(kAvatarSize, withLine);
    list_->addWidget(loadingView_);
    list_->addWidget(emptyView_);
    list_->addWidget(scroll_);
    column->addWidget(list_, 1);

    message_ = new QPlainTextEdit(this);
    message_->setObjectName(QStringLiteral("shareMessage"));
    message_->setPlaceholderText(kMessageHint);
    // Tab moves on to the buttons; otherwise it would type a tab character and hold the keyboard
    // in the field.
    message_->setTabChangesFocus(true);
    // Two lines of 22 plus 14 for the frame and margins make 58 pixels.
    message_->setFixedHeight(kMessageLines * kMessageLineHeight + 14);
    connect(message_, &QPlainTextEdit::textChanged, this, &RecordingShareDialog::limitMessage);
    auto* messageRow = new QHBoxLayout;
    messageRow->setContentsMargins(16, 0, 16, 0);
    messageRow->addWidget(message_);
    column->addLayout(messageRow);

    const PickerFooter footer = makePickerFooter(kCancel, kSend, this);
    count_ = footer.count;
    cancel_ = footer.cancel;
    send_ = footer.confirm;
    send_->setObjectName(QStringLiteral("shareSend"));
    cancel_->setObjectName(QStringLiteral("shareCancel"));
    connect(cancel_, &QPushButton::clicked, this, &RecordingShareDialog::cancelled);
    // The count is checked here as well as through the button's enabled state, so a send from this
    // button has at least one recipient.
    connect(send_, &QPushButton::clicked, this, [this] {
        if (selection_.count() > 0) emit sent();
    });
    column->addLayout(footer.layout);
    // The keys go through the dialog as it reads: the tabs, the search field, the list and its
    // rows, the message, then the buttons.

    refreshCounts();
    // A directory change calls relist(), which uses the search field, the rows and the pages, so
    // the watch starts only once they exist.
    engine::watch(container_, contactProvider, this, [this](const ContactState&) { relist(); });
    // This also fills the list for the first time, from whatever the directory holds before the
    // refresh.
    setActiveTab(Contacts);
    // After the first frame: the directory is fetched afresh while the dialog shows.
    QTimer::singleShot(0, this, [this] { container_.read(contactProvider).refresh(); });
}

// A value other than Groups, say 5, selects Contacts. The search text is kept, so the query typed
// on one tab filters the other at once.
void RecordingShareDialog::setActiveTab(int tab) {
    tab_ = tab == Groups ? Groups : Contacts;
    contactTab_->setActive(tab_ == Contacts);
    groupTab_->setActive(tab_ == Groups);
    search_->setPlaceholderText(tab_ == Groups ? kGroupsHint : kContactsHint);
    relist();
}

RecordingShareResult RecordingShareDialog::result() const {
    return selection_.result(message_->toPlainText());
}

// Works whether or not the row exists: a row built later takes its tick from selection_.
void RecordingShareDialog::toggleUser(qint64 id) {
    selection_.toggleUser(id);
    refreshCounts();
    // User and group ids may be the same number, so the row is looked up only on the contacts tab.
    // Otherwise ticking user 7 could mark group 7.
    if (CheckablePersonRow* row = tab_ == Contacts ? rowFor(id) : nullptr)
        row->setChecked(selection_.hasUser(id));
}

void RecordingShareDialog::toggleGroup(qint64 id) {
    selection_.toggleGroup(id);
    refreshCounts();
    if (CheckablePersonRow* row = tab_ == Groups ? rowFor(id) : nullptr)
        row->setChecked(selection_.hasGroup(id));
}

// Only built rows are children of the column, so null is an ordinary answer for an item scrolled
// far away. The cast relies on tagRow() giving this object name to CheckablePersonRow widgets
// alone.
CheckablePersonRow* RecordingShareDialog::rowFor(qint64 id) const {
    for (QWidget* row :
         rows_->findChildren<QWidget*>(QStringLiteral("shareRow"), Qt::FindDirectChildrenOnly)) {
        if (row->property("itemId").toLongLong() == id)
            return static_cast<CheckablePersonRow*>(row);
    }
    return nullptr;
}

QList<qint64> RecordingShareDialog::shownIds() const {
    // relist() fills shownIds_ even while the directory loads, so the visible page decides whether
    // the ids count as shown.
    return list_->currentWidget() == scroll_ ? shownIds_ : QList<qint64>{};
}

QString RecordingShareDialog::listState() const {
    if (list_->currentWidget() == loadingView_) return QStringLiteral("loading");
    if (list_->currentWidget() == emptyView_) return QStringLiteral("empty");
    return QStringLiteral("rows");
}

void RecordingShareDialog::relist() {
    const ContactState state = container_.readState(contactProvider);
    const QString query = search_->text();
    listedUsers_.clear();
    listedGroups_.clear();
    shownIds_.clear();
    QList<LazyRowColumn::Row> rows;
    // A built row follows the ticks itself: its key holds what the directory says of the item.
    // While the directory reloads the spinner covers the rows, which the reloaded list keeps.
    if (tab_ == Groups) {
        listedGroups_ = RecordingShareSelection::filterGroups(state.myGroups, query);
        for (qsizetype i = 0; i < listedGroups_.size(); ++i) {
            const ConversationModel& g = listedGroups_.at(i);
            shownIds_.append(g.id);
            // The builder runs later, when the row scrolls into view, so it captures the index and
            // not the loop's reference. The index stays right because the listed items and the
            // rows are replaced together in this method; changing one without the other would
            // build the wrong item.
            rows.append({.height = rowHeights_[0],
                         .key = qHashMulti(kGroupRowSeed, g.id, g.name, g.avatarUrl),
                         .build = [this, i](QWidget* parent) {
                             return makeGroupRow(listedGroups_.at(i), parent);
                         }});
        }
    } else {
        listedUsers_ = RecordingShareSelection::filterUsers(state.users, query);
        for (qsizetype i = 0; i < listedUsers_.size(); ++i) {
            const ContactUserModel& u = listedUsers_.at(i);
            // The grey line is the department, else the phone, else nothing. It is part of the
            // key, so a new phone number rebuilds the row only if the phone is what it shows.
            const QString line = u.deptName.isEmpty() ? u.phone : u.deptName;
            shownIds_.append(u.id);
            // The bool serves as the index: a user with a grey line takes rowHeights_[1], one
            // without takes rowHeights_[0].
            rows.append({.height = rowHeights_[!line.isEmpty()],
                         .key = qHashMulti(kUserRowSeed, u.id, u.name, u.avatarUrl, line),
                         .build = [this, i](QWidget* parent) {
                             return makeUserRow(listedUsers_.at(i), parent);
                         }});
        }
    }
    rows_->setRows(std::move(rows));
    // Loading comes before the other cases, so an empty directory that is still being fetched
    // shows the spinner and not the empty text.
    if (state.isLoading) {
        list_->setCurrentWidget(loadingView_);
    } else if (shownIds_.isEmpty()) {
        // The text is the same for an empty directory and for a query that finds nothing.
        emptyView_->setText(tab_ == Groups ? kNoGroups : kNoContacts);
        list_->setCurrentWidget(emptyView_);
    } else {
        list_->setCurrentWidget(scroll_);
    }
}

// The grey line must be chosen as in relist(), which reserved the row's height from it. The click
// handler keeps only the id, so it holds good when the lists are replaced under a row that stays.
QWidget* RecordingShareDialog::makeUserRow(const ContactUserModel& user, QWidget* parent) {
    return tagRow(new CheckablePersonRow(
                      selection_.hasUser(user.id), false,
                      new AvatarWidget(user.name, user.avatarUrl, kAvatarSize), user.name,
                      user.deptName.isEmpty() ? user.phone : user.deptName,
                      [this, id = user.id] { toggleUser(id); }, parent),
                  user.id);
}

QWidget* RecordingShareDialog::makeGroupRow(const ConversationModel& group, QWidget* parent) {
    // A group without a picture gets the drawn disc, in the same 32 pixel size as a loaded avatar.
    QWidget* avatar = group.avatarUrl.isEmpty()
                          ? static_cast<QWidget*>(groupDisc(parent))
                          : new AvatarWidget(group.name, group.avatarUrl, kAvatarSize);
    return tagRow(new CheckablePersonRow(
                      selection_.hasGroup(group.id), false, avatar, group.name, QString(),
                      [this, id = group.id] { toggleGroup(id); }, parent),
                  group.id);
}

// The name and the itemId property are what rowFor() searches by; a row without them would not
// follow its tick.
QWidget* RecordingShareDialog::tagRow(CheckablePersonRow* row, qint64 id) {
    row->setObjectName(QStringLiteral("shareRow"));
    row->setProperty("itemId", id);
    return row;
}

// Badges count per tab, the footer counts both: two users and one group give badges 2 and 1 and a
// total of 3. It must run after each change to selection_, as nothing else updates the send
// button.
void RecordingShareDialog::refreshCounts() {
    contactTab_->setCount(selection_.userCount());
    groupTab_->setCount(selection_.groupCount());
    count_->setText(QStringLiteral("已选 ") + QString::number(selection_.count()) +
                    QStringLiteral(" 项"));
    send_->setEnabled(selection_.count() > 0);
}

void RecordingShareDialog::limitMessage() {
    const QString text = message_->toPlainText();
    // The size is in UTF-16 units, so an emoji outside the basic plane uses two of the 200.
    if (text.size() <= kMessageLimit) return;
    // Typing or pasting past the limit keeps the first characters, caret at the end.
    const QSignalBlocker block(message_);
    message_->setPlainText(text.left(kMessageLimit));
    // setPlainText() leaves the caret at the start, where further typing would go in front of the
    // text.
    message_->moveCursor(QTextCursor::End);
}

}  // namespace app
