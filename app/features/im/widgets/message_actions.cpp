/*
 * Decides which actions a message offers and supplies the text, the string value and the danger
 * flag of each. contextMenu and sheet apply the same rules for copying, quoting, recalling and
 * deleting, and differ in what can be saved or opened and in the position of those entries. The
 * functions keep no state; the caller passes in the current time and whether the message is its
 * own.
 */
#include "features/im/widgets/message_actions.h"

#include "core/i18n/i18n.h"

namespace app::message_actions {

namespace {

// Makes the same three tests as MessageBubble::isMediaContent, so a change to what counts as media
// concerns both.
bool isMedia(const MessageModel& m) {
    return m.type == message_type::kImage || m.renderAsVideo() ||
           m.type == message_type::kMeetingRecording;
}

}  // namespace

bool isRecent(const MessageModel& message, const QDateTime& now) {
    // Whole minutes are compared: 119 s gives 1 and is recent, 120 s gives 2 and is not.
    const qint64 minutes = message.createdAt.secsTo(now) / 60;  // truncates toward zero
    return minutes < kRecallMinutes;
}

QList<MessageAction> contextMenu(const MessageModel& m, bool mine, const QDateTime& now) {
    const bool recalled = m.revokedAt.has_value();
    QList<MessageAction> out;
    if (m.type == message_type::kText && !recalled) out << MessageAction::Copy;
    // Quote has no condition, so the menu holds at least this entry even for a recalled message.
    out << MessageAction::Quote;
    if (m.type == message_type::kImage && !m.fileUrl.isEmpty()) out << MessageAction::Save;
    if (mine && !recalled && isRecent(m, now)) out << MessageAction::Revoke;
    // A pending message can be recalled here but not deleted, as isPending is tested for Delete
    // alone.
    if (mine && !m.isPending && !recalled) out << MessageAction::Delete;
    return out;
}

QList<MessageAction> sheet(const MessageModel& m, bool mine, const QDateTime& now) {
    const bool recalled = m.revokedAt.has_value();
    const bool hasUrl = !m.fileUrl.isEmpty();
    QList<MessageAction> out;
    if (m.type == message_type::kText && !recalled) out << MessageAction::Copy;
    // Each saving or opening entry needs a non-empty fileUrl; a file message with one gets both
    // Save and OpenFile.
    if ((isMedia(m) || m.type == message_type::kFile) && hasUrl) out << MessageAction::Save;
    if (m.type == message_type::kFile && hasUrl) out << MessageAction::OpenFile;
    out << MessageAction::Quote;
    if (mine && !recalled && isRecent(m, now)) out << MessageAction::Revoke;
    if (mine && !m.isPending && !recalled) out << MessageAction::Delete;
    return out;
}

QString label(MessageAction action) {
    switch (action) {
        case MessageAction::Copy: return app::tr(QStringLiteral("im.copy"));
        case MessageAction::Quote: return app::tr(QStringLiteral("im.reply"));
        case MessageAction::Save: return app::tr(QStringLiteral("im.saveToGallery"));
        case MessageAction::OpenFile: return QStringLiteral("打开文件");
        case MessageAction::Revoke: return app::tr(QStringLiteral("im.recall"));
        case MessageAction::Delete: return app::tr(QStringLiteral("im.delete"));
    }
    return {};
}

// MessageActionsSheet emits these strings through chosen and builds its row object names from
// them, so code matching on them depends on the exact spelling.
QString value(MessageAction action) {
    switch (action) {
        case MessageAction::Copy: return QStringLiteral("copy");
        case MessageAction::Quote: return QStringLiteral("quote");
        case MessageAction::Save: return QStringLiteral("save");
        case MessageAction::OpenFile: return QStringLiteral("open");
        case MessageAction::Revoke: return QStringLiteral("revoke");
        case MessageAction::Delete: return QStringLiteral("delete");
    }
    return {};
}

bool isDanger(MessageAction action) {
    return action == MessageAction::Revoke || action == MessageAction::Delete;
}

QString saveFileName(const MessageModel& m, qint64 nowMs) {
    if (!m.fileName.isEmpty()) return m.fileName;
    return QString::number(nowMs) +
           (m.type == message_type::kImage ? QStringLiteral(".png") : QStringLiteral(".mp4"));
}

QString receivedFileName(const MessageModel& m) {
    return m.fileName.isEmpty() ? QStringLiteral("file_%1").arg(m.id) : m.fileName;
}

}  // namespace app::message_actions
