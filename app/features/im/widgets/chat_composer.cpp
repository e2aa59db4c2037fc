/*
 * The input area under a chat: a bar for the quoted message, a drag strip, the text field and a
 * row of buttons. Text travels from the field through send() to the ChatNotifier, together with
 * the ids of the members mentioned in it. In groups each text change looks for a mention being
 * typed and opens a picker above the field; mentionStart_ is -1 while there is none. eventFilter()
 * sees the field's keys before the field does, and lets the picker have them before they can send.
 * The field's height can be dragged and is saved in the preferences.
 */
#include "features/im/widgets/chat_composer.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBlock>
#include <QToolButton>
#include <QVBoxLayout>
#include <qcoro/qcorotask.h>

#include "core/i18n/i18n.h"
#include "core/theme/app_theme.h"
#include "engine/storage/preference_store.h"
#include "features/im/pages/chat_attachments.h"
#include "features/im/providers/chat_notifier.h"
#include "features/im/widgets/mention_popup.h"
#include "features/im/widgets/mention_rules.h"
#include "features/im/widgets/reply_bar.h"
#include "shared/widgets/keyboard_tap.h"
#include "shared/widgets/plain_label.h"

namespace app {

namespace {

// The drag handle above the input: a small grip and the vertical-resize cursor.
class ResizeStrip : public QWidget {
public:
    // The composer is also the parent, so the pointer stays valid for the strip's whole life.
    ResizeStrip(ChatComposer* composer) : QWidget(composer), composer_(composer) {
        setObjectName(QStringLiteral("inputResizeStrip"));
        setFixedHeight(ChatComposer::kResizeStripHeight);
        setCursor(Qt::SizeVerCursor);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(QRect(0, 0, width(), 1), QColor(AppTheme::kDivider));
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(AppTheme::kTextDisabled));
        // A grip of 32 x 3 in the middle: in a strip 400 wide it runs from 184 to 216.
        p.drawRoundedRect(QRectF(width() / 2.0 - 16, height() / 2.0 - 1.5, 32, 3), 1.5, 1.5);
    }
    void mousePressEvent(QMouseEvent* e) override {
        if (e->button() != Qt::LeftButton) return;
        dragging_ = true;
        // Global position, because the strip itself moves while the input is resized and local
        // coordinates would shift under the pointer.
        lastY_ = e->globalPosition().y();
    }
    void mouseMoveEvent(QMouseEvent* e) override {
        if (!dragging_) return;
        const double y = e->globalPosition().y();
        // Passes on only the movement since the last event; a positive value means downwards.
        composer_->dragResize(y - lastY_);
        lastY_ = y;
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        if (!dragging_ || e->button() != Qt::LeftButton) return;
        dragging_ = false;
        // Saved once at the end of the drag, not on every move.
        composer_->finishResize();
    }

private:
    ChatComposer* composer_;
    bool dragging_ = false;
    double lastY_ = 0;
};

QToolButton* toolButton(const QString& glyph, const QString& tooltip, QWidget* parent) {
    auto* b = new QToolButton(parent);
    b->setText(glyph);
    b->setToolTip(plainToolTip(tooltip));
    b->setAutoRaise(true);
    b->setCursor(Qt::PointingHandCursor);
    b->setMinimumSize(ChatComposer::kToolButtonSize, ChatComposer::kToolButtonSize);
    b->setStyleSheet(QStringLiteral("QToolButton{font-size:18px;color:#555555;border:none;"
                                    "border-radius:6px;}QToolButton:hover{background:#E9ECEF;}"
                                    "QToolButton:disabled{color:#C0C4CC;}") +
                     KeyboardTap::focusFrameSheet(QStringLiteral("QToolButton")));
    return b;
}

// The store is held by value, so it outlives the wait even if the composer is destroyed.
// finishResize() does not wait for the result, so a failed write has to end here.
QCoro::Task<void> saveHeight(std::shared_ptr<engine::PreferenceStore> prefs, double height) {
    try {
        co_await prefs->setDouble(QLatin1String(ChatComposer::kHeightKey), height);
    } catch (...) {
        // The value stays in memory and goes out with the next write.
    }
}

}  // namespace

ChatComposer::ChatComposer(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("chatComposer"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#chatComposer{background:white;}"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    reply_ = new ReplyBar(this);
    reply_->hide();
    layout->addWidget(reply_);
    strip_ = new ResizeStrip(this);
    layout->addWidget(strip_);

    input_ = new QPlainTextEdit(this);
    input_->setObjectName(QStringLiteral("chatInput"));
    input_->setFrameShape(QFrame::NoFrame);
    // Tab moves on to the next control rather than typing a tab: the input is no keyboard trap.
    input_->setTabChangesFocus(true);
    input_->setStyleSheet(QStringLiteral("QPlainTextEdit{background:white;font-size:14px;"
                                         "padding:0 8px;}"));
    // Key presses go through eventFilter() first, which is how Return can send instead of breaking
    // the line.
    input_->installEventFilter(this);
    layout->addWidget(input_);

    auto* toolbar = new QHBoxLayout;
    toolbar->setContentsMargins(8, 4, 12, 8);
    shot_ = toolButton(QStringLiteral("\u2702"), app::tr(QStringLiteral("im.screenshot")), this);
    shot_->setObjectName(QStringLiteral("screenshotButton"));
    file_ = toolButton(QStringLiteral("\u2295"), app::tr(QStringLiteral("im.mediaFile")), this);
    file_->setObjectName(QStringLiteral("fileButton"));
    send_ = new QPushButton(app::tr(QStringLiteral("common.send")), this);
    send_->setObjectName(QStringLiteral("sendButton"));
    send_->setCursor(Qt::PointingHandCursor);
    send_->setFixedHeight(32);
    send_->setMinimumWidth(72);
    send_->setStyleSheet(QStringLiteral(
        "QPushButton{background:#2F6BFF;color:white;border:none;border-radius:6px;font-size:14px;}"
        "QPushButton:hover{background:#4D82FF;}"
        "QPushButton:disabled{background:#C0C4CC;color:white;}") +
        // Dark, so that the frame shows both on the blue button and on the white bar.
        KeyboardTap::focusFrameSheet(QStringLiteral("QPushButton"),
                                     AppTheme::color(AppTheme::kTextPrimary)));
    toolbar->addWidget(shot_);
    toolbar->addWidget(file_);
    toolbar->addStretch(1);
    toolbar->addWidget(send_);
    layout->addLayout(toolbar);

    connect(input_, &QPlainTextEdit::textChanged, this, &ChatComposer::onTextChanged);
    // Scrolling or editing can move the place of the mention on screen, so an open picker follows
    // the caret's changes.
    connect(input_, &QPlainTextEdit::cursorPositionChanged, this, [this] {
        if (isMentionOpen()) placeMentionPopup();
    });
    connect(send_, &QPushButton::clicked, this, &ChatComposer::send);
    connect(shot_, &QToolButton::clicked, this, [this] {
        if (attachments_) attachments_->takeScreenshot();
    });
    connect(file_, &QToolButton::clicked, this, [this] {
        if (attachments_) attachments_->pickAnyFile();
    });
    connect(reply_, &ReplyBar::closeRequested, this, [this] {
        if (chat_) chat_->cancelReply();
    });
    applyInputHeight();
    updateButtons();
    // Comes last, since a stored height is applied to the input, which must exist by then.
    if (defaultPrefs_) setPreferences(defaultPrefs_);
}

ChatComposer::~ChatComposer() {
    qApp->removeEventFilter(this);
    // The picker is a child of the window, not of the composer, so it would otherwise stay behind
    // until the window goes.
    delete popup_;
}

// Read by the constructor, so it takes effect for composers built afterwards.
void ChatComposer::setDefaultPreferences(std::shared_ptr<engine::PreferenceStore> prefs) {
    defaultPrefs_ = std::move(prefs);
}

void ChatComposer::setPreferences(std::shared_ptr<engine::PreferenceStore> prefs) {
    prefs_ = std::move(prefs);
    if (!prefs_) return;
    const std::optional<double> stored = prefs_->getDouble(QLatin1String(kHeightKey));
    // A stored height outside the limits is ignored, not clamped, and the current height stays.
    // Both limits themselves are accepted.
    if (stored && *stored >= kMinInputHeight && *stored <= kMaxInputHeight) {
        inputHeight_ = *stored;
        applyInputHeight();
    }
}

void ChatComposer::setChat(ChatNotifier* chat, bool isGroup, bool muted) {
    chat_ = chat;
    isGroup_ = isGroup;
    muted_ = muted;
    // Taken from the chat at once, so that a group the user was already removed from is shown so
    // without waiting for showState(). Without a chat it is false.
    removed_ = chat && chat->state().removed;
    applyLock();
    if (!isGroup_) dismissMention();
    updateButtons();
}

// Brings the field in line with the lock. Being removed takes precedence over being muted in the
// hint, and a picker left open is closed because its choice could no longer be typed.
void ChatComposer::applyLock() {
    input_->setEnabled(!locked());
    if (removed_)
        input_->setPlaceholderText(app::tr(QStringLiteral("im.removedFromGroup")));
    else
        input_->setPlaceholderText(muted_ ? app::tr(QStringLiteral("im.mutedAllHint")) : QString());
    if (locked()) dismissMention();
}

void ChatComposer::setAttachments(ChatAttachments* attachments) {
    // The previous object must stop reporting here, or its uploads would keep refreshing the
    // buttons of another chat.
    if (attachments_) disconnect(attachments_, nullptr, this, nullptr);
    attachments_ = attachments;
    if (attachments_)
        connect(attachments_, &ChatAttachments::uploadingChanged, this, [this] { updateButtons(); });
    updateButtons();
}

void ChatComposer::showState(const ChatState& state) {
    // The lock is touched only when the value changes, while the reply bar below is brought up to
    // date on each call.
    if (state.removed != removed_) {
        removed_ = state.removed;
        applyLock();
        updateButtons();
    }
    if (state.replyToId) {
        // Stays as the quote when the replied-to message is not in the list of messages.
        QString quoted = app::tr(QStringLiteral("im.messageNotFound"));
        if (const auto index = state.messages.indexOf(*state.replyToId))
            quoted = state.messages[*index].displayContent();
        reply_->setQuoted(quoted);
        reply_->show();
    } else {
        reply_->hide();
    }
}

void ChatComposer::reset() {
    dismissMention();
    mentionTexts_.clear();
    input_->clear();
    hasText_ = false;
    updateButtons();
}

void ChatComposer::dragResize(double dy) {
    // Dragging down shrinks the input: from 120, a move of -30 gives 150, if that is within the
    // limits. As the result is clamped on every move, turning back at a limit changes the height
    // at once.
    inputHeight_ = std::clamp(inputHeight_ - dy, kMinInputHeight, kMaxInputHeight);
    applyInputHeight();
}

void ChatComposer::finishResize() {
    if (!prefs_) return;
    saveHeight(prefs_, inputHeight_);
}

void ChatComposer::applyInputHeight() { input_->setFixedHeight(qRound(inputHeight_)); }

void ChatComposer::send() {
    // Surrounding blanks are not sent, and text of blanks alone counts as empty, just as in
    // onTextChanged().
    const QString text = input_->toPlainText().trimmed();
    if (text.isEmpty() || locked()) return;
    if (chat_) {
        // A mention whose text was deleted does not notify its member.
        QList<qint64> atUsers;
        for (qint64 id : chat_->state().atUserIds) {
            const auto picked = mentionTexts_.constFind(id);
            if (picked != mentionTexts_.constEnd() && text.contains(*picked)) atUsers.append(id);
        }
        chat_->sendText(text, std::move(atUsers));
    }
    mentionTexts_.clear();
    input_->clear();
    dismissMention();
    hasText_ = false;
    updateButtons();
    emit sent();
}

// Derives all button states from the current fields, so it has to be called after any of them
// changes. A running upload blocks only the file button and turns its sign into an ellipsis; text
// can still be sent.
void ChatComposer::updateButtons() {
    send_->setEnabled(hasText_ && !locked());
    shot_->setEnabled(!locked());
    const bool uploading = attachments_ && attachments_->uploading();
    file_->setEnabled(!locked() && !uploading);
    file_->setText(uploading ? QStringLiteral("\u2026") : QStringLiteral("\u2295"));
}

void ChatComposer::onTextChanged() {
    const bool hasText = !input_->toPlainText().trimmed().isEmpty();
    // The buttons depend only on whether there is text, so they are refreshed when that flips and
    // not on every key.
    if (hasText != hasText_) {
        hasText_ = hasText;
        updateButtons();
    }
    if (isGroup_)
        checkMentionTrigger();
    else
        dismissMention();
}

MentionPopup* ChatComposer::mentionPopup() const { return popup_.data(); }

bool ChatComposer::isMentionOpen() const { return popup_ && popup_->isVisible(); }

void ChatComposer::checkMentionTrigger() {
    const QString text = input_->toPlainText();
    const int caret = input_->textCursor().position();
    const std::optional<mention::Trigger> trigger = mention::findTrigger(text, caret);
    if (!trigger) {
        dismissMention();
        return;
    }
    // Stored before the members are known: while they load, further typing only updates these
    // fields, and the picker then opens with the latest query. A changed query starts again at the
    // first row.
    mentionStart_ = trigger->start;
    mentionQuery_ = trigger->query;
    mentionIndex_ = 0;
    if (!chat_) return;
    if (chat_->state().members.isEmpty()) {
        // One load at a time; the one under way will show the picker.
        if (membersLoading_) return;
        membersLoading_ = true;
        loadMembersThenShow();
        return;
    }
    showMentionPopup();
}

QCoro::Task<void> ChatComposer::loadMembersThenShow() {
    QPointer<ChatComposer> self(this);
    // Remembered to notice a change of chat during the wait. The members then belong to the former
    // chat, and the picker must not open for them.
    ChatNotifier* chat = chat_;
    co_await chat->ensureMembersLoaded();
    if (!self) co_return;
    membersLoading_ = false;
    // A start of -1 means the mention was dismissed while the members were loading.
    if (mentionStart_ >= 0 && chat_ == chat) showMentionPopup();
}

void ChatComposer::showMentionPopup() {
    if (!chat_) return;
    QWidget* host = window();
    if (isMentionOpen()) {
        popup_->setQuery(mentionQuery_, mentionIndex_);
        placeMentionPopup();
        return;
    }
    if (!popup_) {
        // Parented to the window so that it can lie above the composer without being clipped by
        // it. It is created once and then reused.
        popup_ = new MentionPopup(host);
        connect(popup_, &MentionPopup::chosen, this, &ChatComposer::selectMember);
    }
    const QList<ConversationMemberModel> members = chat_->state().members;
    popup_->setCandidates(mention::candidates(members, chat_->currentUserId()), members.isEmpty());
    popup_->setQuery(mentionQuery_, mentionIndex_);
    placeMentionPopup();
    popup_->show();
    popup_->raise();
    // Watches the whole application while the picker is open, to notice presses outside it;
    // dismissMention() takes the filter away. Meanwhile a key press for the input reaches
    // eventFilter() through this filter first and, unless consumed, again through the input's own.
    qApp->installEventFilter(this);
}

void ChatComposer::placeMentionPopup() {
    if (!popup_) return;
    QWidget* host = popup_->parentWidget();
    if (!host || !input_->isVisible()) return;
    QTextCursor at = input_->textCursor();
    // Anchored at the start of the mention, so the picker stays put while the query grows. The
    // document counts a final paragraph mark: "abc" has 4 characters and its last cursor position
    // is 3.
    at.setPosition(std::min(mentionStart_, int(input_->document()->characterCount() - 1)));
    const QPoint caret = input_->viewport()->mapTo(host, input_->cursorRect(at).topLeft());
    const int overlayWidth = host->width();
    int left = caret.x();
    // In a window too narrow for the picker the right limit would fall to the left margin or below
    // it, and std::clamp needs ordered limits. With a picker 200 wide, a margin of 8 and a window
    // of 600, the left edge is held between 8 and 392.
    if (overlayWidth - MentionPopup::kWidth - kPopupMargin <= kPopupMargin)
        left = kPopupMargin;
    else
        left = std::clamp(left, kPopupMargin, overlayWidth - MentionPopup::kWidth - kPopupMargin);
    const int inputTop = input_->mapTo(host, QPoint(0, 0)).y();
    popup_->move(left, inputTop - kPopupGap - popup_->height());
}

void ChatComposer::selectMember(const ConversationMemberModel& member) {
    if (mentionStart_ < 0) return;
    const QString text = input_->toPlainText();
    const int caret = input_->textCursor().position();
    // Computed before dismissMention(), which sets mentionStart_ back to -1.
    const mention::Insertion result =
        mention::insertMention(text, mentionStart_, caret, member.displayName());
    dismissMention();
    {
        // Without the blocker, setPlainText() would run onTextChanged() and search for a mention
        // in the half-finished state, with the caret not yet placed. The text flag and the buttons
        // are therefore updated by hand below.
        const QSignalBlocker block(input_);
        input_->setPlainText(result.text);
        QTextCursor c = input_->textCursor();
        c.setPosition(result.caret);
        input_->setTextCursor(c);
    }
    // send() looks for exactly this text to decide whether the member is still mentioned.
    mentionTexts_.insert(member.userId, QLatin1Char('@') + member.displayName());
    if (chat_) chat_->addAtUser(member.userId);
    hasText_ = !result.text.trimmed().isEmpty();
    updateButtons();
    input_->setFocus();
}

// Ends the mention whether or not a picker is showing: hides it, stops watching the application
// and clears the stored query.
void ChatComposer::dismissMention() {
    if (popup_) popup_->hide();
    qApp->removeEventFilter(this);
    mentionStart_ = -1;
    mentionQuery_.clear();
    mentionIndex_ = 0;
}

// Handles a key while the picker is open, which the caller must have checked. True means the key
// is used up; false lets it go on to the normal handling.
bool ChatComposer::mentionKey(const QKeyEvent& key) {
    // Tab leaves the input: the picker goes, as a completer's does, and the key moves the focus.
    if (key.key() == Qt::Key_Tab || key.key() == Qt::Key_Backtab) {
        dismissMention();
        return false;
    }
    // Keypad keys carry their own modifier and still count; with Shift, Ctrl or Alt the key
    // belongs to the input.
    if (key.modifiers() & ~(Qt::KeypadModifier)) return false;
    switch (key.key()) {
        case Qt::Key_Up:
        case Qt::Key_Down:
            // When the highlight cannot move, the arrow key moves the caret instead.
            if (!popup_->moveHighlight(key.key() == Qt::Key_Up ? -1 : 1)) return false;
            mentionIndex_ = popup_->index();
            return true;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // The highlighted member is picked; with nobody to pick, Enter sends as always.
            if (key.isAutoRepeat()) return true;
            if (const auto member = popup_->highlighted()) {
                selectMember(*member);
                return true;
            }
            return false;
        case Qt::Key_Escape:
            dismissMention();
            return true;
        default:
            return false;
    }
}

bool ChatComposer::eventFilter(QObject* watched, QEvent* event) {
    if (watched == input_ && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (locked()) return false;
        // The picker comes before sending, so Return chooses the highlighted member rather than
        // sending a half-typed mention.
        if (isMentionOpen() && mentionKey(*key)) return true;
        if (key->isAutoRepeat()) return false;
        // The keypad's Enter is Qt::Key_Enter and inserts a line break like any other key.
        if (key->key() == Qt::Key_Return && !(key->modifiers() & Qt::ShiftModifier)) {
            send();
            return true;
        }
        return false;
    }
    if (event->type() == QEvent::MouseButtonPress && isMentionOpen()) {
        auto* press = static_cast<QMouseEvent*>(event);
        // In global coordinates, since the press may come from any widget of the application. The
        // same press is also delivered to the window object, which is no QWidget and is skipped by
        // the cast.
        const QRect box(popup_->mapToGlobal(QPoint(0, 0)), popup_->size());
        if (qobject_cast<QWidget*>(watched) && !box.contains(press->globalPosition().toPoint())) {
            // Let the press reach its target too: closing the picker does not swallow it.
            QMetaObject::invokeMethod(this, [this] { dismissMention(); }, Qt::QueuedConnection);
        }
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace app
