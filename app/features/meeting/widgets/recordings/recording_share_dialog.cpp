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
#include "shared/widgets/modal_overlay.h"
#include "shared/widgets/plain_label.h"

namespace app {

namespace {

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

// A blue group glyph (two heads) on a light blue disc.
QLabel* groupDisc(QWidget* parent) {
    const int size = RecordingShareDialog::kAvatarSize;
    const qreal dpr = parent->devicePixelRatioF();
    QPixmap pixmap(QSize(size, size) * dpr);
    pixmap.setDevicePixelRatio(dpr);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgba(RecordingShareDialog::kGroupDisc));
    p.drawEllipse(QRectF(0, 0, size, size));
    p.setBrush(QColor::fromRgba(AppTheme::kPrimary));
    p.drawEllipse(QRectF(8, 8, 7, 7));
    p.drawEllipse(QRectF(17, 8, 7, 7));
    p.drawPie(QRectF(5, 16, 13, 12), 0, 180 * 16);
    p.drawPie(QRectF(14, 16, 13, 12), 0, 180 * 16);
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
    connect(dialog, &RecordingShareDialog::sent, overlay,
            [o = overlay.data()] { o->finish(kResultSend); });
    connect(dialog, &RecordingShareDialog::cancelled, overlay,
            [o = overlay.data()] { o->finish(kResultCancel); });
    // The result is read before the overlay goes, while the dialog still exists.
    auto chosen = std::make_shared<RecordingShareResult>();
    connect(dialog, &RecordingShareDialog::sent, dialog,
            [dialog, chosen] { *chosen = dialog->result(); });
    overlay->open();
    dialog->search_->setFocus();
    QFuture<int> finished = overlay->result();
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

    auto* header = new QHBoxLayout;
    header->setContentsMargins(20, 0, 12, 0);
    auto* icon = new PlainLabel(this);
    icon->setPixmap(style()->standardIcon(QStyle::SP_ArrowForward).pixmap(20, 20));
    header->addWidget(icon);
    header->addWidget(makePickerTitle(kTitle, this), 1);
    auto* close = new CloseButton(14, this);
    close->setObjectName(QStringLiteral("shareClose"));
    close->setFocusPolicy(Qt::NoFocus);
    connect(close, &CloseButton::clicked, this, &RecordingShareDialog::cancelled);
    header->addWidget(close);
    column->addLayout(header);

    auto* tabs = new QHBoxLayout;
    contactTab_ = new RecordingShareTab(kContactsLabel, this);
    groupTab_ = new RecordingShareTab(kGroupsLabel, this);
    connect(contactTab_, &RecordingShareTab::clicked, this, [this] { setActiveTab(Contacts); });
    connect(groupTab_, &RecordingShareTab::clicked, this, [this] { setActiveTab(Groups); });
    tabs->addWidget(contactTab_, 1);
    tabs->addWidget(groupTab_, 1);
    column->addLayout(tabs);

    search_ = makePickerSearch(QStringLiteral("shareSearch"), this);
    connect(search_, &QLineEdit::textChanged, this, [this] { rebuild(); });
    auto* searchRow = new QHBoxLayout;
    searchRow->setContentsMargins(16, 0, 16, 0);
    searchRow->addWidget(search_);
    column->addLayout(searchRow);

    list_ = new QStackedWidget(this);
    loadingView_ = makePickerLoadingView(list_);
    emptyView_ = makePickerEmptyView(QString(), list_);
    QScrollArea* scroll =
        makePickerRowsScroll(QStringLiteral("shareRows"), &rowsHost_, &rows_, list_);
    list_->addWidget(loadingView_);
    list_->addWidget(emptyView_);
    list_->addWidget(scroll);
    column->addWidget(list_, 1);

    message_ = new QPlainTextEdit(this);
    message_->setObjectName(QStringLiteral("shareMessage"));
    message_->setPlaceholderText(kMessageHint);
    message_->setTabChangesFocus(true);
    message_->setFixedHeight(kMessageLines * kMessageLineHeight + 14);
    connect(message_, &QPlainTextEdit::textChanged, this, &RecordingShareDialog::limitMessage);
    auto* messageRow = new QHBoxLayout;
    messageRow->setContentsMargins(16, 0, 16, 0);
    messageRow->addWidget(message_);
    column->addLayout(messageRow);

    auto* bottom = new QHBoxLayout;
    bottom->setContentsMargins(20, 4, 16, 0);
    count_ = makePickerCount(this);
    bottom->addWidget(count_, 1);
    cancel_ = new QPushButton(kCancel, this);
    send_ = new QPushButton(kSend, this);
    send_->setObjectName(QStringLiteral("shareSend"));
    cancel_->setObjectName(QStringLiteral("shareCancel"));
    stylePickerCancel(cancel_);
    stylePickerConfirm(send_);
    connect(cancel_, &QPushButton::clicked, this, &RecordingShareDialog::cancelled);
    connect(send_, &QPushButton::clicked, this, [this] {
        if (selection_.count() > 0) emit sent();
    });
    bottom->addWidget(cancel_);
    bottom->addWidget(send_);
    column->addLayout(bottom);

    setTabOrder(search_, message_);
    setTabOrder(message_, cancel_);
    setTabOrder(cancel_, send_);

    engine::watch(container_, contactProvider, this, [this](const ContactState&) { rebuild(); });
    setActiveTab(Contacts);
    // After the first frame: the directory is fetched afresh while the dialog shows.
    QTimer::singleShot(0, this, [this] { container_.read(contactProvider).refresh(); });
}

void RecordingShareDialog::setActiveTab(int tab) {
    tab_ = tab == Groups ? Groups : Contacts;
    contactTab_->setActive(tab_ == Contacts);
    groupTab_->setActive(tab_ == Groups);
    search_->setPlaceholderText(tab_ == Groups ? kGroupsHint : kContactsHint);
    rebuild();
}

RecordingShareResult RecordingShareDialog::result() const {
    return selection_.result(message_->toPlainText());
}

void RecordingShareDialog::toggleUser(qint64 id) {
    selection_.toggleUser(id);
    rebuild();
}

void RecordingShareDialog::toggleGroup(qint64 id) {
    selection_.toggleGroup(id);
    rebuild();
}

QString RecordingShareDialog::listState() const {
    if (list_->currentWidget() == loadingView_) return QStringLiteral("loading");
    if (list_->currentWidget() == emptyView_) return QStringLiteral("empty");
    return QStringLiteral("rows");
}

void RecordingShareDialog::rebuild() {
    refreshCounts();
    const ContactState state = container_.readState(contactProvider);
    while (QLayoutItem* item = rows_->takeAt(0)) {
        if (QWidget* w = item->widget()) w->deleteLater();
        delete item;
    }
    shownIds_.clear();
    if (state.isLoading) {
        list_->setCurrentWidget(loadingView_);
        return;
    }
    const QString query = search_->text();
    if (tab_ == Groups) {
        for (const ConversationModel& g :
             RecordingShareSelection::filterGroups(state.myGroups, query)) {
            QWidget* avatar = g.avatarUrl.isEmpty()
                                  ? static_cast<QWidget*>(groupDisc(rowsHost_))
                                  : new AvatarWidget(g.name, g.avatarUrl, kAvatarSize);
            addRow(selection_.hasGroup(g.id), avatar, g.name, QString(),
                   [this, id = g.id] { toggleGroup(id); });
            shownIds_.append(g.id);
        }
    } else {
        for (const ContactUserModel& u : RecordingShareSelection::filterUsers(state.users, query)) {
            auto* avatar = new AvatarWidget(u.name, u.avatarUrl, kAvatarSize);
            addRow(selection_.hasUser(u.id), avatar, u.name,
                   u.deptName.isEmpty() ? u.phone : u.deptName,
                   [this, id = u.id] { toggleUser(id); });
            shownIds_.append(u.id);
        }
    }
    rows_->addStretch(1);
    if (shownIds_.isEmpty()) {
        emptyView_->setText(tab_ == Groups ? kNoGroups : kNoContacts);
        list_->setCurrentWidget(emptyView_);
    } else {
        list_->setCurrentWidget(list_->widget(2));
    }
}

void RecordingShareDialog::addRow(bool checked, QWidget* avatar, const QString& name,
                                  const QString& subtitle, std::function<void()> toggle) {
    auto* row = new CheckablePersonRow(checked, false, avatar, name, subtitle, std::move(toggle),
                                       rowsHost_);
    row->setObjectName(QStringLiteral("shareRow"));
    rows_->addWidget(row);
}

void RecordingShareDialog::refreshCounts() {
    contactTab_->setCount(selection_.userCount());
    groupTab_->setCount(selection_.groupCount());
    count_->setText(QStringLiteral("已选 ") + QString::number(selection_.count()) +
                    QStringLiteral(" 项"));
    send_->setEnabled(selection_.count() > 0);
}

void RecordingShareDialog::limitMessage() {
    const QString text = message_->toPlainText();
    if (text.size() <= kMessageLimit) return;
    // Typing or pasting past the limit keeps the first characters, caret at the end.
    const QSignalBlocker block(message_);
    message_->setPlainText(text.left(kMessageLimit));
    message_->moveCursor(QTextCursor::End);
}

}  // namespace app
