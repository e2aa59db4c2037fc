#pragma once

#include <QCoroTask>
#include <QHash>
#include <QPointer>
#include <QWidget>
#include <memory>
#include <optional>

#include "features/im/models/conversation_member_model.h"

class QKeyEvent;
class QPlainTextEdit;
class QToolButton;
class QPushButton;

namespace engine {
class PreferenceStore;
}

namespace app {

class ChatAttachments;
class ChatNotifier;
class MentionPopup;
class ReplyBar;
struct ChatState;

// The lower part of the chat screen: the reply strip, a resize strip, the multi-line input
// (Enter sends, Shift+Enter breaks the line), the attachment buttons and the send button, and the
// mention picker that "@" opens in a group (Up and Down move its highlight, Enter picks, Escape
// closes it).
class ChatComposer : public QWidget {
    Q_OBJECT
public:
    static constexpr double kDefaultInputHeight = 90;
    static constexpr double kMinInputHeight = 60;
    static constexpr double kMaxInputHeight = 220;
    static constexpr int kResizeStripHeight = 16;
    static constexpr int kToolButtonSize = 34;
    static constexpr int kToolTipDelayMs = 300;
    static constexpr int kPopupGap = 6;
    static constexpr int kPopupMargin = 8;
    static constexpr auto kHeightKey = "chat_input_height";

    explicit ChatComposer(QWidget* parent = nullptr);
    ~ChatComposer() override;

    // The run's preference store, for composers created without one (set once at start-up).
    static void setDefaultPreferences(std::shared_ptr<engine::PreferenceStore> prefs);
    // Reads the stored height; a value outside 60..220 is ignored.
    void setPreferences(std::shared_ptr<engine::PreferenceStore> prefs);

    // The chat the input goes to; |isGroup| enables mentions, |muted| disables the input.
    void setChat(ChatNotifier* chat, bool isGroup, bool muted);
    void setAttachments(ChatAttachments* attachments);
    // Follows the chat state: the reply strip and the members of an open picker.
    void showState(const ChatState& state);
    // Empties the input and closes the picker (switching to another conversation).
    void reset();

    bool hasText() const { return hasText_; }
    double inputHeight() const { return inputHeight_; }
    // One drag update of the resize strip (|dy| > 0 is downwards), then the drag's end.
    void dragResize(double dy);
    void finishResize();

    void send();
    void dismissMention();
    bool isMentionOpen() const;
    int mentionStart() const { return mentionStart_; }

    QPlainTextEdit* input() const { return input_; }
    QPushButton* sendButton() const { return send_; }
    QToolButton* screenshotButton() const { return shot_; }
    QToolButton* fileButton() const { return file_; }
    ReplyBar* replyBar() const { return reply_; }
    MentionPopup* mentionPopup() const;

signals:
    // A text went out: the chat follows it to the end.
    void sent();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void onTextChanged();
    void checkMentionTrigger();
    // Up, Down, Enter and Escape while the mention picker is open; true when the key was used.
    // Tab and Shift+Tab close it and go on to move the focus.
    bool mentionKey(const QKeyEvent& key);
    void showMentionPopup();
    QCoro::Task<void> loadMembersThenShow();
    void placeMentionPopup();
    void selectMember(const ConversationMemberModel& member);
    void updateButtons();
    // Muted, or no longer a member: the input and the attachment buttons are off.
    bool locked() const { return muted_ || removed_; }
    void applyLock();
    void applyInputHeight();

    QPointer<ChatNotifier> chat_;
    QPointer<ChatAttachments> attachments_;
    std::shared_ptr<engine::PreferenceStore> prefs_;
    bool isGroup_ = false;
    bool muted_ = false;
    bool removed_ = false;
    bool hasText_ = false;
    double inputHeight_ = kDefaultInputHeight;
    int mentionStart_ = -1;
    QString mentionQuery_;
    int mentionIndex_ = 0;
    bool membersLoading_ = false;
    // The text each picked mention put in, so that only mentions still in the text go out.
    QHash<qint64, QString> mentionTexts_;

    ReplyBar* reply_;
    QWidget* strip_;
    QPlainTextEdit* input_;
    QToolButton* shot_;
    QToolButton* file_;
    QPushButton* send_;
    QPointer<MentionPopup> popup_;

    static inline std::shared_ptr<engine::PreferenceStore> defaultPrefs_;
};

}  // namespace app
