#pragma once

#include "org_records.h"

#include <QHash>
#include <map>
#include <optional>

namespace testserver {

// Which slice of a conversation's history a client asks for.
struct MessageQuery {
    int page = 1;
    int pageSize = 50;
    std::optional<qint64> beforeId;  // strictly older, newest first
    std::optional<qint64> afterId;   // strictly newer, oldest first
};

struct MessagePage {
    QList<Message> list;
    qint64 total = 0;      // how many messages the conversation holds
    bool hasMore = false;  // the cursor's range goes on past this page
};

// The organisation in memory: users, departments, conversations, messages and uploaded files.
class OrgStore {
public:
    static constexpr int kMaxPageSize = 500;

    // Users
    User& addUser(User user, const QString& password);
    User* user(qint64 id);
    const User* user(qint64 id) const;
    const User* userByUsername(const QString& username) const;
    QList<User> users() const;  // ordered by id
    bool checkPassword(qint64 userId, const QString& password) const;
    void setPassword(qint64 userId, const QString& password);

    // Departments and roles
    Department& addDepartment(const QString& name, qint64 parentId, int sort);
    const Department* department(qint64 id) const;
    QList<Department> departments() const;  // ordered by id
    void addRole(qint64 id, const QString& name);
    const Role* role(qint64 id) const;

    // Conversations
    Conversation& addConversation(int type, const QString& name, qint64 ownerId,
                                  const QList<qint64>& memberIds, qint64 meetingId = 0);
    Conversation* conversation(qint64 id);
    const Conversation* conversation(qint64 id) const;
    const Conversation* findDirect(qint64 userA, qint64 userB) const;
    QList<const Conversation*> conversationsOf(qint64 userId) const;  // hidden ones left out
    bool removeConversation(qint64 id);

    // Messages, kept per conversation in ascending id order
    Message& appendMessage(Message message);  // assigns the id; un-hides the conversation
    Message* message(qint64 id);
    const Message* message(qint64 id) const;
    bool eraseMessage(qint64 id);
    const QList<Message>& messages(qint64 conversationId) const;
    const Message* lastMessage(qint64 conversationId) const;
    MessagePage page(qint64 conversationId, MessageQuery query) const;
    bool markRead(qint64 conversationId, qint64 userId,
                  qint64 lastReadMsgId);  // only moves forward
    int unreadCount(qint64 conversationId, qint64 userId) const;
    bool hasUnreadMention(qint64 conversationId, qint64 userId) const;

    // Uploaded files
    StoredFile& storeFile(const QString& name, const QByteArray& contentType,
                          const QByteArray& bytes);
    const StoredFile* file(qint64 id) const;
    static QString fileUrl(const StoredFile& file);
    static QString thumbnailUrl(const StoredFile& file);

private:
    QList<Message>::const_iterator firstUnread(qint64 conversationId, qint64 userId,
                                               QList<Message>::const_iterator* end) const;

    std::map<qint64, User> users_;
    QHash<QString, qint64> userIdsByName_;
    std::map<qint64, Department> departments_;
    std::map<qint64, Role> roles_;
    std::map<qint64, Conversation> conversations_;
    QHash<qint64, QList<Message>> messages_;
    QHash<qint64, qint64> conversationOfMessage_;
    std::map<qint64, StoredFile> files_;
    qint64 lastUserId_ = 0;
    qint64 lastDepartmentId_ = 0;
    qint64 lastConversationId_ = 0;
    qint64 lastMessageId_ = 0;
    qint64 lastFileId_ = 0;
};

}  // namespace testserver
