/*
 * Builds a meeting's side panel as one widget tree and refreshes it from room states that the
 * owner pushes in through setModel. The constructor creates the header, the tab row and a stack of
 * two pages; setModel then picks the page, rebuilds the rows if their inputs changed and creates
 * or updates the chat. Tab and close clicks leave as signals, so the page on view changes when the
 * owner calls setModel again. Row actions reach the room notifier through the container, and both
 * coroutines check that the drawer still exists after they have waited.
 */
#include "features/meeting/widgets/room/meeting_drawer.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/i18n/i18n.h"
#include "core/navigation/root_navigator.h"
#include "core/router/route_guard.h"
#include "core/theme/app_theme.h"
#include "engine/state/provider_container.h"
#include "features/contact/providers/selected_contact_notifier.h"
#include "features/im/pages/chat_page.h"
#include "features/im/pages/chat_snack_bar.h"
#include "features/im/pages/chat_triple_layout_selection.h"
#include "features/im/providers/conversation_list_notifier.h"
#include "features/im/services/im_api.h"
#include "features/meeting/providers/active_meeting.h"
#include "features/meeting/providers/meeting_room_notifier.h"
#include "features/meeting/widgets/room/drawer_tab.h"
#include "features/meeting/widgets/room/participant_rules.h"
#include "features/meeting/widgets/room/participant_tile.h"
#include "shared/widgets/confirm_dialog.h"
#include "shared/widgets/plain_label.h"

namespace app {

namespace {

QWidget* thinLine(QWidget* parent) {
    auto* line = new QWidget(parent);
    line->setFixedHeight(1);
    // A bare QWidget paints no background by itself; auto-fill makes it use the palette's Window
    // colour set below.
    line->setAutoFillBackground(true);
    QPalette palette = line->palette();
    palette.setColor(QPalette::Window, QColor(MeetingDrawer::kLineColor));
    line->setPalette(palette);
    return line;
}

// The sheet's small handle at the top centre.
class GrabBar : public QWidget {
public:
    explicit GrabBar(QWidget* parent) : QWidget(parent) {
        // With a 4 pixel bar this gives a height of 16: 8 above the bar, as painted below, and 4
        // under it.
        setFixedHeight(MeetingDrawer::kGrabHeight + 12);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0xFFD0D0D0));
        // Dividing by 2.0 keeps the half pixel of odd widths; at a width of 400 the bar starts at
        // 182.
        const QRectF bar((width() - MeetingDrawer::kGrabWidth) / 2.0, 8, MeetingDrawer::kGrabWidth,
                         MeetingDrawer::kGrabHeight);
        p.drawRoundedRect(bar, 2, 2);
    }
};

// The body of the drawer draws on white.
void fillWhite(QWidget* widget) {
    widget->setAutoFillBackground(true);
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, Qt::white);
    widget->setPalette(palette);
}

}  // namespace

MeetingDrawer::MeetingDrawer(engine::ProviderContainer& container, MeetingRoomParams params,
                             bool embedded, QWidget* parent)
    : QWidget(parent), container_(container), params_(std::move(params)), embedded_(embedded) {
    setObjectName(QStringLiteral("meetingDrawer"));
    // paintEvent draws the background itself because its shape depends on the form.
    setAttribute(Qt::WA_StyledBackground, false);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(1, 0, 0, 0);  // room for the column's left line
    column->setSpacing(0);

    grab_ = new GrabBar(this);
    column->addWidget(grab_);

    auto* header = new QWidget(this);
    header->setFixedHeight(kHeaderHeight);
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(16, 0, 8, 0);
    title_ = new PlainLabel(header);
    title_->setObjectName(QStringLiteral("drawerTitle"));
    title_->setStyleSheet(
        QStringLiteral("color:#222222;font-size:%1px;font-weight:600;").arg(kTitleSize));
    headerRow->addWidget(title_);
    headerRow->addStretch(1);
    close_ = new QToolButton(header);
    close_->setObjectName(QStringLiteral("drawerClose"));
    close_->setText(QStringLiteral("\u2715"));
    close_->setToolTip(plainToolTip(app::tr(QStringLiteral("common.close"))));
    close_->setAccessibleName(app::tr(QStringLiteral("common.close")));
    close_->setFixedSize(kCloseSize, kCloseSize);
    close_->setCursor(Qt::PointingHandCursor);
    close_->setStyleSheet(
        QStringLiteral("QToolButton{border:none;color:#666666;font-size:16px;border-radius:16px;}"
                       "QToolButton:hover,QToolButton:focus{background:#F0F0F0;}"));
    headerRow->addWidget(close_);
    column->addWidget(header);
    connect(close_, &QToolButton::clicked, this, [this] { emit closeRequested(); });

    auto* tabs = new QWidget(this);
    auto* tabRow = new QHBoxLayout(tabs);
    tabRow->setContentsMargins(0, 0, 0, 0);
    tabRow->setSpacing(0);
    // The text stays empty until the first setModel, since it contains the participant count.
    participantsTab_ = new DrawerTab(QString(), tabs);
    participantsTab_->setObjectName(QStringLiteral("drawerParticipantsTab"));
    chatTab_ = new DrawerTab(app::tr(QStringLiteral("meeting.chat")), tabs);
    chatTab_->setObjectName(QStringLiteral("drawerChatTab"));
    tabRow->addWidget(participantsTab_, 1);
    tabRow->addWidget(chatTab_, 1);
    column->addWidget(tabs);
    column->addWidget(thinLine(this));
    connect(participantsTab_, &DrawerTab::clicked, this,
            [this] { emit tabSelected(QString::fromLatin1(kParticipantsTab)); });
    connect(chatTab_, &DrawerTab::clicked, this,
            [this] { emit tabSelected(QString::fromLatin1(kChatTab)); });

    body_ = new QStackedWidget(this);
    listScroll_ = new QScrollArea(body_);
    listScroll_->setObjectName(QStringLiteral("drawerParticipantList"));
    listScroll_->setFrameShape(QFrame::NoFrame);
    // The content follows the viewport's width, so rows are fitted to it and the horizontal scroll
    // bar can stay off.
    listScroll_->setWidgetResizable(true);
    listScroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    listContent_ = new QWidget(listScroll_);
    fillWhite(listContent_);
    listColumn_ = new QVBoxLayout(listContent_);
    listColumn_->setContentsMargins(0, 8, 0, 0);
    listColumn_->setSpacing(0);
    listScroll_->setWidget(listContent_);
    body_->addWidget(listScroll_);

    chatHolder_ = new QWidget(body_);
    chatHolder_->setObjectName(QStringLiteral("drawerChatPanel"));
    fillWhite(chatHolder_);
    auto* chatColumn = new QVBoxLayout(chatHolder_);
    chatColumn->setContentsMargins(0, 0, 0, 0);
    // This label shares the holder's layout with the chat page; buildChatPanel shows it only while
    // there is no conversation to open.
    chatDisabled_ = new PlainLabel(app::tr(QStringLiteral("meeting.chatDisabled")), chatHolder_);
    chatDisabled_->setObjectName(QStringLiteral("drawerChatDisabled"));
    chatDisabled_->setAlignment(Qt::AlignCenter);
    chatDisabled_->setWordWrap(true);
    chatDisabled_->setStyleSheet(QStringLiteral("color:#999999;font-size:14px;"));
    chatColumn->addWidget(chatDisabled_);
    body_->addWidget(chatHolder_);
    column->addWidget(body_, 1);

    // The notice is in no layout, so it floats over the content and resizeEvent has to place it.
    notice_ = new ChatSnackBar(this);
    setTabOrder(close_, participantsTab_);
    setTabOrder(participantsTab_, chatTab_);
}

void MeetingDrawer::setModel(const MeetingRoomState& state, const QString& tab, Form form) {
    // Compared before form_ is overwritten, otherwise a change could not be detected.
    const bool formChanged = form != form_;
    form_ = form;
    tab_ = tab;
    // Any tab name other than kParticipantsTab is treated as the chat.
    const bool participants = tab == QLatin1String(kParticipantsTab);
    grab_->setVisible(form == Form::sheet);
    title_->setVisible(form == Form::column);
    title_->setText(app::tr(participants ? QStringLiteral("meeting.participants")
                                         : QStringLiteral("meeting.chat")));
    participantsTab_->setText(
        app::tr(QStringLiteral("meeting.participantsCount"), {state.participantCount()}));
    participantsTab_->setSelected(participants);
    chatTab_->setSelected(!participants);
    // The list is kept current even behind the chat, so switching back shows the right rows. The
    // chat page is created only once its tab is opened, and it then stays alive while the
    // participants are shown.
    buildParticipantList(state);
    if (!participants) buildChatPanel(state);
    body_->setCurrentWidget(participants ? static_cast<QWidget*>(listScroll_) : chatHolder_);
    // In column form the single pixel on the left keeps the children from covering the line that
    // paintEvent draws there; a sheet has no such line.
    layout()->setContentsMargins(form == Form::column ? 1 : 0, 0, 0, 0);
    if (formChanged) clipChat();
    // The background depends on form_, and assigning that field does not schedule a repaint.
    update();
}

void MeetingDrawer::buildParticipantList(const MeetingRoomState& state) {
    const bool host = state.isHost();
    // An empty optional never equals a list, so the first call builds the rows even when there are
    // no participants. After that, a state that differs only in other fields, such as the
    // meeting's title, returns here and leaves the rows alone.
    if (listedParticipants_ == state.participants && listedAsHost_ == host &&
        listedMe_ == state.myUserId)
        return;
    listedParticipants_ = state.participants;
    listedAsHost_ = host;
    listedMe_ = state.myUserId;

    // takeAt returns null once the layout is empty, which ends the loop. Items are deleted at
    // once, but widgets with deleteLater, because a rebuild could be reached from a tile's own
    // signal and would then destroy the sender in the middle of its call. Spacing and stretch
    // items have no widget.
    while (QLayoutItem* item = listColumn_->takeAt(0)) {
        if (QWidget* w = item->widget()) w->deleteLater();
        delete item;
    }
    // These pointers refer to widgets that are now waiting for deletion, so they are dropped
    // before new ones are made.
    tiles_.clear();
    caption_ = nullptr;
    if (host) {
        caption_ = new PlainLabel(app::tr(QStringLiteral("meeting.hostActions")), listContent_);
        caption_->setObjectName(QStringLiteral("drawerHostCaption"));
        caption_->setStyleSheet(
            QStringLiteral("color:#999999;font-size:%1px;font-weight:bold;padding:4px 16px;")
                .arg(kCaptionSize));
        listColumn_->addWidget(caption_);
    }
    // Only the rows are sorted; the remembered list keeps the state's order, so it can be compared
    // directly with the next state.
    for (const ParticipantModel& p : participant_rules::sortedByRole(state.participants)) {
        const bool isMe = p.userId == state.myUserId;
        auto* tile = new ParticipantTile(
            p, isMe, host, participant_rules::privateChatAllowed(embedded_, isMe), listContent_);
        // The notifier is looked up at the moment of the click, so the connection stores no
        // reference to it.
        connect(tile, &ParticipantTile::approveTapped, this, [this](qint64 userId) {
            container_.read(meetingRoomProvider(params_)).approveHand(userId);
        });
        connect(tile, &ParticipantTile::muteTapped, this, [this](qint64 userId) {
            container_.read(meetingRoomProvider(params_)).muteParticipant(userId);
        });
        // The returned task is dropped here and for the private chat below. That is enough,
        // because a QCoro task starts running when called and carries on without anyone awaiting
        // it.
        connect(tile, &ParticipantTile::removeTapped, this,
                [this](qint64 userId, const QString& name) { confirmKick(userId, name); });
        connect(tile, &ParticipantTile::privateChatRequested, this,
                [this](const ParticipantModel& who) { startPrivateChat(who); });
        listColumn_->addWidget(tile);
        tiles_.append(tile);
    }
    listColumn_->addSpacing(kListBottomGap);
    // The stretch takes up the spare height, so a short list stays at the top instead of spreading
    // out.
    listColumn_->addStretch(1);
}

void MeetingDrawer::buildChatPanel(const MeetingRoomState& state) {
    // A missing meeting and a meeting without a conversation both give 0 and take the same branch.
    const qint64 convId = state.meeting ? state.meeting->chatConvId : 0;
    if (convId == 0) {
        if (chat_) chat_->deleteLater();
        // Cleared at once although the page dies later, so a call made before the deletion creates
        // a new page instead of reusing the dying one.
        chat_ = nullptr;
        chatDisabled_->show();
        return;
    }
    // The conversation is assembled from the room state without a request; counters and flags that
    // the state does not supply are set to zero or false.
    ConversationModel conversation;
    conversation.id = convId;
    conversation.type = conversation_type::kMeetingChat;
    conversation.name = state.meeting->title;
    conversation.avatarUrl = QString();
    conversation.ownerId = 0;
    conversation.muteAll = 0;
    conversation.memberCount = state.participantCount();
    conversation.meetingId = state.meeting->id;
    conversation.unreadCount = 0;
    conversation.lastReadMsgId = 0;
    conversation.hasAt = false;
    chatDisabled_->hide();
    if (!chat_) {
        chat_ = new ChatPage(container_, conversation, true, chatHolder_);
        chat_->setObjectName(QStringLiteral("drawerChat"));
        // The holder's layout can resize the page without the drawer itself being resized, so the
        // filter watches the page to renew its mask.
        chat_->installEventFilter(this);
        chatHolder_->layout()->addWidget(chat_);
        chat_->show();
        clipChat();
    } else {
        // An existing page is kept and only given the new values, so a changed title or member
        // count does not recreate it.
        chat_->setConversation(conversation);
    }
}

// Cuts the chat page to a shape with round top corners. A mask is a fixed region that does not
// follow the widget's size, so this must run again after each resize. Without a page it does
// nothing.
void MeetingDrawer::clipChat() {
    if (!chat_) return;
    QPainterPath path;
    // The two shapes added below overlap, and the default odd-even rule would turn the overlap
    // into a hole.
    path.setFillRule(Qt::WindingFill);
    const QRectF r(chat_->rect());
    // For a page of 400 by 600 this rounds all four corners by 20; the rectangle added next spans
    // y 20 to 600 and squares off the bottom two.
    path.addRoundedRect(r, kSheetRadius, kSheetRadius);
    path.addRect(r.adjusted(0, kSheetRadius, 0, 0));  // only the top corners are rounded
    chat_->setMask(QRegion(path.simplified().toFillPolygon().toPolygon()));
}

void MeetingDrawer::keyPressEvent(QKeyEvent* event) {
    // Escape inside the drawer (the chat's composer among it) closes the drawer; it must not
    // reach the page, where it asks to leave the meeting.
    if (event->key() == Qt::Key_Escape) {
        emit closeRequested();
        event->accept();
        return;
    }
    // The base class ignores ordinary keys, which lets them travel on to the parent widget.
    QWidget::keyPressEvent(event);
}

bool MeetingDrawer::eventFilter(QObject* watched, QEvent* event) {
    if (watched == chat_ && event->type() == QEvent::Resize) clipChat();
    // The resize is only observed, not consumed, so the page still handles it.
    return QWidget::eventFilter(watched, event);
}

void MeetingDrawer::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    clipChat();
    notice_->place();
}

void MeetingDrawer::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    if (form_ == Form::sheet) {
        // The same outline as in clipChat: the two top corners stay unpainted, so whatever lies
        // behind the sheet shows there.
        QPainterPath path;
        path.setFillRule(Qt::WindingFill);
        const QRectF r(rect());
        path.addRoundedRect(r, kSheetRadius, kSheetRadius);
        path.addRect(r.adjusted(0, kSheetRadius, 0, 0));
        p.drawPath(path.simplified());
    } else {
        p.drawRect(rect());
        // Drawn after the white fill, in the pixel column that setModel keeps free with its left
        // margin.
        p.fillRect(QRect(0, 0, 1, height()), QColor(kLineColor));
    }
}

QString MeetingDrawer::lastNotice() const {
    // Visibility decides, so text left in a hidden notice is not reported.
    return notice_->isVisible() ? notice_->text() : QString();
}

// The name is taken by value because a coroutine copies such parameters into its frame; a
// reference could dangle once the dialog is being awaited.
QCoro::Task<void> MeetingDrawer::confirmKick(qint64 userId, QString name) {
    // The drawer can be destroyed while the dialog is open; the QPointer then becomes null.
    QPointer<MeetingDrawer> self(this);
    // Built before the await: GCC cannot keep string literals alive across it.
    QString title = app::tr(QStringLiteral("meeting.kickTitle"));
    QString text = app::tr(QStringLiteral("meeting.kickConfirm"), {name});
    QString confirm = app::tr(QStringLiteral("meeting.remove"));
    const std::optional<bool> answer =
        co_await showConfirmDialog(this, std::move(title), std::move(text), std::move(confirm),
                                   ConfirmDialogOptions{.danger = true});
    // The drawer is checked first, since the next line uses its members. An empty answer differs
    // from true just as false does, so both end without a kick.
    if (!self || answer != true) co_return;
    container_.read(meetingRoomProvider(params_)).kickParticipant(userId);
}

QCoro::Task<void> MeetingDrawer::startPrivateChat(ParticipantModel participant) {
    QPointer<MeetingDrawer> self(this);
    engine::ProviderContainer& container = container_;
    ImApi& api = container.read(imApiProvider);
    std::optional<ConversationModel> created;
    // An exception is turned into an empty result, so the failures share the one notice below.
    try {
        created = co_await api.createConversation(
            conversation_type::kDirect, ImNewConversation{.targetUserId = participant.userId});
    } catch (const std::exception&) {
        created.reset();
    }
    // Must come before notice_ and embedded_ are used; without a drawer there is also nowhere to
    // show a failure.
    if (!self) co_return;
    // A refusal, a failure and a reply without a conversation all keep the user in the meeting.
    if (!participant_rules::usableConversation(created)) {
        notice_->showText(app::tr(QStringLiteral("contact.startConversationFailed")),
                          AppTheme::kError, kNoticeMs);
        // Lifts the notice above its sibling widgets, which could otherwise cover it.
        notice_->raise();
        co_return;
    }
    const ConversationModel conversation = *created;
    // The conversation enters the list before it is selected, so the selection refers to an entry
    // that the list already has. Upserting also covers a chat that existed before.
    container.read(conversationListProvider).upsertConversation(conversation);
    container.read(selectedConvProvider).select(conversation);
    container.read(selectedContactProvider).set(std::nullopt);
    // Only the embedded form hides the active meeting, and it does so before the route changes.
    if (embedded_) container.read(activeMeetingProvider).setVisible(false);
    // With no root router mounted the selection still stands, but no navigation happens.
    if (engine::Router* router = mountedRootRouter()) router->go(QLatin1String(locations::kIm));
}

}  // namespace app
