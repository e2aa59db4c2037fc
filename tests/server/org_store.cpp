/*
 * Keeps the organisation's data in memory and answers the queries over it. Each new message gets
 * the highest id so far and is appended, so a conversation's list stays sorted and can be searched
 * by bisection. A second index, conversationOfMessage_, leads from a message id to its
 * conversation and must be kept in step with messages_ on every append and removal. Unread counts
 * aren't stored but worked out from a member's lastReadMsgId. Nothing here locks, so threads must
 * not share a store without a lock of their own.
 */
#include "org_store.h"

#include <QCryptographicHash>
#include <QPasswordDigestor>
#include <QRandomGenerator>
#include <QUrl>

namespace testserver {

namespace {

constexpr int kPasswordHashIterations = 1000;
constexpr int kPasswordHashBytes = 32;
constexpr int kPasswordSaltBytes = 16;

QByteArray hashPassword(const QString& password, const QByteArray& salt) {
    return QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, password.toUtf8(), salt,
                                              kPasswordHashIterations, kPasswordHashBytes);
}

// The buffer starts uninitialised and is filled as 32-bit words: 16 / 4 = 4 words cover it
// exactly. A salt length that isn't a multiple of 4 would leave the last bytes unset.
QByteArray randomSalt() {
    QByteArray salt(kPasswordSaltBytes, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(salt.data()),
                                          kPasswordSaltBytes / int(sizeof(quint32)));
    return salt;
}

const QList<Message>& emptyMessages() {
    static const QList<Message> empty;
    return empty;
}

bool lessById(const Message& m, qint64 id) {
    return m.id < id;
}

}  // namespace

// An id of 0 or less asks for the next free one. An explicit id pulls the counter up with it: once
// 10 is the highest, the next automatic id is 11, so automatic ids never reuse one already taken.
User& OrgStore::addUser(User user, const QString& password) {
    if (user.id <= 0) user.id = lastUserId_ + 1;
    lastUserId_ = std::max(lastUserId_, user.id);
    user.passwordSalt = randomSalt();
    user.passwordHash = hashPassword(password, user.passwordSalt);
    userIdsByName_.insert(user.username, user.id);
    auto [it, inserted] = users_.insert_or_assign(user.id, std::move(user));
    return it->second;
}

User* OrgStore::user(qint64 id) {
    auto it = users_.find(id);
    return it == users_.end() ? nullptr : &it->second;
}

const User* OrgStore::user(qint64 id) const {
    return const_cast<OrgStore*>(this)->user(id);
}

const User* OrgStore::userByUsername(const QString& username) const {
    auto it = userIdsByName_.constFind(username);
    return it == userIdsByName_.cend() ? nullptr : user(*it);
}

QList<User> OrgStore::users() const {
    QList<User> list;
    list.reserve(qsizetype(users_.size()));
    for (const auto& [id, u] : users_) list.append(u);
    return list;
}

// An unknown user fails like a wrong password. The candidate is derived with the user's own salt,
// because the same password gives another hash under another salt.
bool OrgStore::checkPassword(qint64 userId, const QString& password) const {
    const User* u = user(userId);
    if (!u) return false;
    // Equal-length digests compared without an early exit.
    const QByteArray candidate = hashPassword(password, u->passwordSalt);
    if (candidate.size() != u->passwordHash.size()) return false;
    char diff = 0;
    for (qsizetype i = 0; i < candidate.size(); ++i)
        diff |= char(candidate[i] ^ u->passwordHash[i]);
    return diff == 0;
}

// The salt is renewed with the hash, and the two must be set together: the hash can only be
// reproduced with its own salt. An unknown user is ignored.
void OrgStore::setPassword(qint64 userId, const QString& password) {
    if (User* u = user(userId)) {
        u->passwordSalt = randomSalt();
        u->passwordHash = hashPassword(password, u->passwordSalt);
    }
}

Department& OrgStore::addDepartment(const QString& name, qint64 parentId, int sort) {
    Department dept;
    dept.id = ++lastDepartmentId_;
    dept.name = name;
    dept.parentId = parentId;
    dept.sort = sort;
    return departments_.insert_or_assign(dept.id, dept).first->second;
}

const Department* OrgStore::department(qint64 id) const {
    auto it = departments_.find(id);
    return it == departments_.end() ? nullptr : &it->second;
}

QList<Department> OrgStore::departments() const {
    QList<Department> list;
    for (const auto& [id, d] : departments_) list.append(d);
    return list;
}

void OrgStore::addRole(qint64 id, const QString& name) {
    roles_.insert_or_assign(id, Role{id, name});
}

const Role* OrgStore::role(qint64 id) const {
    auto it = roles_.find(id);
    return it == roles_.end() ? nullptr : &it->second;
}

Conversation& OrgStore::addConversation(int type, const QString& name, qint64 ownerId,
                                        const QList<qint64>& memberIds, qint64 meetingId) {
    Conversation conv;
    conv.id = ++lastConversationId_;
    conv.type = type;
    conv.name = name;
    conv.ownerId = ownerId;
    conv.meetingId = meetingId;
    conv.createdAt = QDateTime::currentDateTimeUtc();
    // A user listed twice joins once. The owner role goes only to a listed member, so ownerId has
    // to be among memberIds for any member to hold it.
    for (qint64 userId : memberIds) {
        if (conv.member(userId)) continue;
        Member m;
        m.userId = userId;
        m.role = userId == ownerId ? member_role::kOwner : member_role::kMember;
        m.joinedAt = conv.createdAt;
        conv.members.append(m);
    }
    return conversations_.insert_or_assign(conv.id, std::move(conv)).first->second;
}

Conversation* OrgStore::conversation(qint64 id) {
    auto it = conversations_.find(id);
    return it == conversations_.end() ? nullptr : &it->second;
}

const Conversation* OrgStore::conversation(qint64 id) const {
    return const_cast<OrgStore*>(this)->conversation(id);
}

const Conversation* OrgStore::findDirect(qint64 userA, qint64 userB) const {
    for (const auto& [id, conv] : conversations_) {
        if (conv.type == conversation_type::kDirect && conv.members.size() == 2 &&
            conv.member(userA) && conv.member(userB))
            return &conv;
    }
    return nullptr;
}

QList<const Conversation*> OrgStore::conversationsOf(qint64 userId) const {
    QList<const Conversation*> list;
    for (const auto& [id, conv] : conversations_) {
        const Member* m = conv.member(userId);
        if (m && !m->hidden) list.append(&conv);
    }
    return list;
}

bool OrgStore::removeConversation(qint64 id) {
    // The index entries go first, while the message list still exists to name them; removing the
    // list first would leave ids pointing to a conversation that is gone.
    for (const Message& m : messages(id)) conversationOfMessage_.remove(m.id);
    messages_.remove(id);
    return conversations_.erase(id) > 0;
}

// The returned reference points into the conversation's list, so the next append or erase there
// may invalidate it. A valid createdAt set by the caller is kept.
Message& OrgStore::appendMessage(Message message) {
    message.id = ++lastMessageId_;
    if (!message.createdAt.isValid()) message.createdAt = QDateTime::currentDateTimeUtc();
    // A new message brings the conversation back for members who had hidden it. The sender has
    // read their own message, so their read mark moves to the new id.
    if (Conversation* conv = conversation(message.conversationId)) {
        for (Member& m : conv->members) m.hidden = false;
        if (Member* sender = conv->member(message.senderId)) sender->lastReadMsgId = message.id;
    }
    conversationOfMessage_.insert(message.id, message.conversationId);
    QList<Message>& list = messages_[message.conversationId];
    list.append(std::move(message));
    return list.last();
}

Message* OrgStore::message(qint64 id) {
    auto conv = conversationOfMessage_.constFind(id);
    if (conv == conversationOfMessage_.cend()) return nullptr;
    auto list = messages_.find(*conv);
    if (list == messages_.end()) return nullptr;
    // lower_bound only finds the first id not below the wanted one, so the id still has to be
    // compared: searching for 5 in 3, 4, 7 stops at 7.
    auto it = std::lower_bound(list->begin(), list->end(), id, lessById);
    return it != list->end() && it->id == id ? &*it : nullptr;
}

const Message* OrgStore::message(qint64 id) const {
    auto conv = conversationOfMessage_.constFind(id);
    if (conv == conversationOfMessage_.cend()) return nullptr;
    const QList<Message>& list = messages(*conv);
    auto it = std::lower_bound(list.cbegin(), list.cend(), id, lessById);
    return it != list.cend() && it->id == id ? &*it : nullptr;
}

bool OrgStore::eraseMessage(qint64 id) {
    auto conv = conversationOfMessage_.constFind(id);
    if (conv == conversationOfMessage_.cend()) return false;
    QList<Message>& list = messages_[*conv];
    auto it = std::lower_bound(list.begin(), list.end(), id, lessById);
    if (it == list.end() || it->id != id) return false;
    list.erase(it);
    conversationOfMessage_.remove(id);
    return true;
}

const QList<Message>& OrgStore::messages(qint64 conversationId) const {
    auto it = messages_.constFind(conversationId);
    return it == messages_.cend() ? emptyMessages() : *it;
}

const Message* OrgStore::lastMessage(qint64 conversationId) const {
    const QList<Message>& list = messages(conversationId);
    return list.isEmpty() ? nullptr : &list.last();
}

// Cuts the history to the cursor's range, then pages within that range. With only afterId the page
// runs oldest first from the range's start; otherwise it runs newest first from the end. For ids 1
// to 10 and a page size of 3, page 2 without a cursor gives 7, 6, 5, while page 1 with afterId 4
// gives 5, 6, 7.
MessagePage OrgStore::page(qint64 conversationId, MessageQuery query) const {
    const QList<Message>& all = messages(conversationId);
    const int pageSize = std::clamp(query.pageSize, 1, kMaxPageSize);
    // Widened to qint64 before the multiplication, so a large page number doesn't overflow int.
    // Page 0 or below counts as page 1.
    const qint64 offset = qint64(std::max(query.page, 1) - 1) * pageSize;

    auto begin = all.cbegin();
    auto end = all.cend();
    if (query.afterId)
        begin = std::upper_bound(begin, end, *query.afterId,
                                 [](qint64 id, const Message& m) { return id < m.id; });
    // Searching from begin keeps the range well ordered: a beforeId not above afterId gives an
    // empty range rather than an end before begin.
    if (query.beforeId) end = std::lower_bound(begin, end, *query.beforeId, lessById);

    MessagePage result;
    // The conversation's whole count: clients compare it with what they hold, so a count of
    // only the cursor's range would end older-history paging early.
    result.total = all.size();
    const qint64 inRange = end - begin;
    if (offset >= inRange) return result;
    const bool oldestFirst = query.afterId && !query.beforeId;
    if (oldestFirst) {
        for (auto it = begin + offset; it != end && result.list.size() < pageSize; ++it)
            result.list.append(*it);
    } else {
        for (auto it = end - offset; it != begin && result.list.size() < pageSize;)
            result.list.append(*--it);
    }
    result.hasMore = offset + result.list.size() < inRange;
    return result;
}

bool OrgStore::markRead(qint64 conversationId, qint64 userId, qint64 lastReadMsgId) {
    Conversation* conv = conversation(conversationId);
    Member* m = conv ? conv->member(userId) : nullptr;
    // Only a higher id counts, so a late or repeated report returns false and doesn't make read
    // messages unread again.
    if (!m || lastReadMsgId <= m->lastReadMsgId) return false;
    m->lastReadMsgId = lastReadMsgId;
    return true;
}

// Gives the first message after the user's read mark; whoever isn't a member gets the end, thus
// nothing unread. The marked message needn't exist any more, as only the order of ids matters.
QList<Message>::const_iterator OrgStore::firstUnread(qint64 conversationId, qint64 userId,
                                                     QList<Message>::const_iterator* end) const {
    const QList<Message>& all = messages(conversationId);
    *end = all.cend();
    const Conversation* conv = conversation(conversationId);
    const Member* m = conv ? conv->member(userId) : nullptr;
    if (!m) return all.cend();
    return std::upper_bound(all.cbegin(), all.cend(), m->lastReadMsgId,
                            [](qint64 id, const Message& msg) { return id < msg.id; });
}

// A user's own messages don't count, but revoked ones do, unlike in hasUnreadMention.
int OrgStore::unreadCount(qint64 conversationId, qint64 userId) const {
    QList<Message>::const_iterator end;
    int count = 0;
    for (auto it = firstUnread(conversationId, userId, &end); it != end; ++it)
        if (it->senderId != userId) ++count;
    return count;
}

bool OrgStore::hasUnreadMention(qint64 conversationId, qint64 userId) const {
    QList<Message>::const_iterator end;
    for (auto it = firstUnread(conversationId, userId, &end); it != end; ++it)
        if (it->senderId != userId && !it->isRevoked() && it->atUsers.contains(userId)) return true;
    return false;
}

StoredFile& OrgStore::storeFile(const QString& name, const QByteArray& contentType,
                                const QByteArray& bytes) {
    StoredFile f;
    f.id = ++lastFileId_;
    f.name = name;
    f.contentType = contentType;
    f.bytes = bytes;
    return files_.insert_or_assign(f.id, std::move(f)).first->second;
}

const StoredFile* OrgStore::file(qint64 id) const {
    auto it = files_.find(id);
    return it == files_.end() ? nullptr : &it->second;
}

// Percent-encoding also turns a slash in the name into %2F, so the name stays one path segment:
// file 5 named "a b.txt" gives /uploads/5/a%20b.txt.
QString OrgStore::fileUrl(const StoredFile& file) {
    return QStringLiteral("/uploads/") + QString::number(file.id) + QLatin1Char('/') +
           QString::fromLatin1(QUrl::toPercentEncoding(file.name));
}

QString OrgStore::thumbnailUrl(const StoredFile& file) {
    return QStringLiteral("/uploads/") + QString::number(file.id) + QStringLiteral("/thumb_") +
           QString::fromLatin1(QUrl::toPercentEncoding(file.name));
}

}  // namespace testserver
