/*
 * Fills the stores with made-up users, chats and meetings to run against. load() creates
 * departments and accounts first, then files, then one conversation per block, each written
 * through a History and closed with settleReadMarks() to fix what Alice has left unread.
 * loadLarge() runs load() and tops it up to fixed totals of conversations and messages.
 * loadMeetings() looks up accounts and a meeting chat that load() made, so it has to run after it.
 * Times are relative to the moment of loading.
 */
#include "demo_data.h"

#include "meeting_store.h"
#include "org_store.h"

#include <QBuffer>
#include <QColor>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>

namespace testserver {

namespace {

constexpr int kAvatarSize = 64;
constexpr int kPhotoWidth = 320;
constexpr int kPhotoHeight = 200;
constexpr int kLargeExtraUsers = 48;
// A fixed seed, so the same people, group sizes and senders are drawn on every run; only the times
// move.
constexpr quint32 kLargeSeed = 20240501;

struct DemoUser {
    const char* username;
    const char* name;
    qint64 deptKey;  // index into the department list below
};

// Draws a single-colour picture and encodes it in memory, so the demo images need no files on
// disk.
QByteArray png(int width, int height, const QColor& color) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Cards, invites and call records keep their details as compact JSON text inside the message's
// content field.
QString json(const QJsonObject& object) {
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

// Builds one conversation's history with times counted back from now.
class History {
public:
    History(OrgStore& store, qint64 conversationId, QDateTime start)
        : store_(store), conversationId_(conversationId), time_(std::move(start)) {}

    // minutesLater is the gap after this message, not before it: three calls with the default,
    // starting at 10:00, are stamped 10:00, 10:07 and 10:14. Messages go straight into the store,
    // so no push is sent for them. Returns the id the store gave.
    qint64 add(qint64 senderId, int type, const QString& content, int minutesLater = 7) {
        Message m;
        m.conversationId = conversationId_;
        m.senderId = senderId;
        m.type = type;
        m.content = content;
        m.createdAt = time_;
        time_ = time_.addSecs(qint64(minutesLater) * 60);
        return store_.appendMessage(std::move(m)).id;
    }
    qint64 text(qint64 senderId, const QString& content, const QList<qint64>& atUsers = {}) {
        const qint64 id = add(senderId, message_type::kText, content);
        // The mentions are set on the stored record after the append, which is why it is looked up
        // by its new id.
        store_.message(id)->atUsers = atUsers;
        return id;
    }
    // The file name doubles as the message content, and the file fields are filled in on the
    // stored record. A thumbnail address is set for images only.
    qint64 attachment(qint64 senderId, int type, const StoredFile& file) {
        const qint64 id = add(senderId, type, file.name);
        Message* m = store_.message(id);
        m->fileUrl = OrgStore::fileUrl(file);
        m->fileName = file.name;
        m->fileSize = file.bytes.size();
        if (type == message_type::kImage) m->thumbnailUrl = OrgStore::thumbnailUrl(file);
        return id;
    }

private:
    OrgStore& store_;
    qint64 conversationId_;
    QDateTime time_;
};

// Everyone has read everything except |userId|, who has read up to |lastRead|.
void settleReadMarks(OrgStore& store, qint64 conversationId, qint64 userId, qint64 lastRead) {
    // Call this after the whole history is written, because "everything" means the last message at
    // this moment. Messages after lastRead are the ones beyond the user's mark, and a lastRead of
    // 0 leaves the whole chat beyond it. An empty conversation is left unchanged.
    Conversation* conv = store.conversation(conversationId);
    const Message* last = store.lastMessage(conversationId);
    if (!conv || !last) return;
    for (Member& m : conv->members) m.lastReadMsgId = m.userId == userId ? lastRead : last->id;
}

void addDepartmentsAndUsers(OrgStore& store) {
    store.addRole(1, QStringLiteral("管理员"));
    store.addRole(2, QStringLiteral("普通员工"));
    // Parents are created before their children, because a child needs the parent's id; the top
    // department has parent 0.
    const qint64 head = store.addDepartment(QStringLiteral("Quenlo 总部"), 0, 1).id;
    const qint64 rnd = store.addDepartment(QStringLiteral("研发中心"), head, 1).id;
    const qint64 marketing = store.addDepartment(QStringLiteral("市场部 Marketing"), head, 2).id;
    const qint64 admin = store.addDepartment(QStringLiteral("行政部"), head, 3).id;
    const qint64 client = store.addDepartment(QStringLiteral("客户端组"), rnd, 1).id;
    const qint64 backend = store.addDepartment(QStringLiteral("服务端组"), rnd, 2).id;
    // The order is what deptKey in the table below refers to: Alice's 4 is the client group and
    // 张伟's 5 the backend group. Inserting a department in the middle would move users to other
    // departments.
    const qint64 depts[] = {head, rnd, marketing, admin, client, backend};

    const DemoUser users[] = {
        {"alice", "Alice Chen", 4},  {"bob", "Bob Li", 4},
        {"zhangwei", "张伟", 5},     {"lina", "李娜", 5},
        {"wangfang", "王芳", 2},     {"liuyang", "刘洋", 2},
        {"chenjing", "陈静", 3},     {"zhaolei", "赵磊", 1},
        {"marco", "Marco Rossi", 2}, {"sophie", "Sophie Martin", 3},
        {"ivan", "Ivan Petrov", 5},  {"anna", "Anna Schmidt", 4},
    };
    // Counts from 1 and drives the avatar name and colour, the phone number and the role, so
    // reordering the table changes all of these.
    int index = 0;
    for (const DemoUser& d : users) {
        ++index;
        // Hues are 29 degrees apart, from 29 for the first user to 348 for the twelfth, so no two
        // of them share an avatar colour.
        const StoredFile& avatar = store.storeFile(
            QStringLiteral("avatar_%1.png").arg(index), "image/png",
            png(kAvatarSize, kAvatarSize, QColor::fromHsv((index * 29) % 360, 140, 220)));
        User u;
        u.username = QString::fromUtf8(d.username);
        u.name = QString::fromUtf8(d.name);
        // The index is padded with zeros to eight digits: user 1 gets 13800000001 and user 12 gets
        // 13800000012.
        u.phone = QStringLiteral("138%1").arg(index, 8, 10, QLatin1Char('0'));
        u.avatarUrl = OrgStore::fileUrl(avatar);
        u.deptId = depts[d.deptKey];
        // The first and the seventh user, Alice and 陈静, get role 1; the others get role 2.
        u.roleId = index == 1 || index == 7 ? 1 : 2;
        u.lastLoginAt = QDateTime::currentDateTimeUtc().addDays(-1);
        store.addUser(u, QString::fromLatin1(DemoData::kDemoPassword));
    }
    {  // A user whose department the tree does not hold (a department removed since).
        User u;
        u.username = QStringLiteral("guest");
        u.name = QStringLiteral("访客 Guest");
        u.deptId = backend + 1000;
        u.roleId = 2;
        store.addUser(u, QString::fromLatin1(DemoData::kDemoPassword));
    }
}

// Dereferences the lookup without a check, so it is meant only for usernames that
// addDepartmentsAndUsers() has created.
qint64 id(const OrgStore& store, const char* username) {
    return store.userByUsername(QString::fromUtf8(username))->id;
}

}  // namespace

void DemoData::load(OrgStore& store) {
    addDepartmentsAndUsers(store);
    const qint64 alice = id(store, "alice"), bob = id(store, "bob"),
                 zhangwei = id(store, "zhangwei"), lina = id(store, "lina"),
                 wangfang = id(store, "wangfang"), marco = id(store, "marco"),
                 chenjing = id(store, "chenjing"), sophie = id(store, "sophie");
    // Taken once, so that all histories below count back from the same moment and keep their
    // relative order.
    const QDateTime now = QDateTime::currentDateTimeUtc();

    // These references are used further down, after more files have been stored, so the store has
    // to keep a stored file in place as it grows.
    const StoredFile& photo = store.storeFile(QStringLiteral("photo.png"), "image/png",
                                              png(kPhotoWidth, kPhotoHeight, QColor(70, 130, 180)));
    const StoredFile& requirements = store.storeFile(QStringLiteral("需求文档 v2.pdf"), "application/pdf",
                                             QByteArrayLiteral("%PDF-1.4\n% demo document\n"));
    // Filler bytes, not a playable video; they give the attachment a size of 2048.
    const StoredFile& video =
        store.storeFile(QStringLiteral("demo.mp4"), "video/mp4", QByteArray(2048, '\0'));
    const StoredFile& doc =
        store.storeFile(QStringLiteral("接口说明.docx"),
                        "application/vnd.openxmlformats-officedocument.wordprocessingml.document",
                        QByteArray(1024, 'x'));

    {  // Alice and Bob: every attachment kind and a call record; the last line unread.
        const qint64 conv =
            store.addConversation(conversation_type::kDirect, QString(), alice, {alice, bob}).id;
        History h(store, conv, now.addDays(-2));
        h.text(bob, QStringLiteral("早上好 Alice!"));
        h.text(alice, QStringLiteral("Morning! 今天的评审准备好了吗?"));
        h.attachment(bob, message_type::kImage, photo);
        h.attachment(alice, message_type::kFile, requirements);
        h.attachment(bob, message_type::kVideo, video);
        // The call record is the last thing Alice has read, which leaves Bob's closing line as her
        // one unread message.
        const qint64 read = h.add(alice, message_type::kCallRecord,
                                  json({{"type", 2}, {"status", 3}, {"duration", 125}}));
        h.text(bob, QStringLiteral("收到，谢谢"));
        settleReadMarks(store, conv, alice, read);
    }
    {  // The project group: mentions of Alice, a recording card and a meeting invite, unread.
        Conversation& c =
            store.addConversation(conversation_type::kGroup, QStringLiteral("项目组 Project Team"),
                                  alice, {alice, bob, zhangwei, lina, marco});
        // Index 1 is Bob, going by the member order passed in just above. With this role he may
        // rename the group or mute everyone in it, while Alice is the owner.
        c.members[1].role = member_role::kManager;
        const qint64 conv = c.id;
        History h(store, conv, now.addDays(-1));
        // Sender 0 stands for no user; system notices are not written by a member.
        h.add(0, message_type::kSystemNotice, QStringLiteral("Alice Chen 创建了群聊"));
        h.text(zhangwei, QStringLiteral("@Alice Chen 接口文档已更新"), {alice});
        // The mark falls after the first mention of Alice and before the second, so one is read
        // and one is not. Four messages follow it: the file, the recording card, the invite and
        // Bob's line.
        const qint64 read = h.text(marco, QStringLiteral("Great, I'll review it today."));
        h.attachment(lina, message_type::kFile, doc);
        h.add(zhangwei, message_type::kRecordingCard,
              json({{"meeting_title", "周例会"}, {"file_name", "周例会_0501.mp4"}}));
        // The code and the meeting id repeat those of meeting 1002 in loadMeetings(), so keep the
        // two in step.
        h.add(zhangwei, message_type::kMeetingInvite,
              json({{"title", "产品评审会"},
                    {"code", "839201746"},
                    {"has_password", false},
                    {"meeting_id", 1002}}));
        h.text(bob, QStringLiteral("@Alice Chen 请确认时间"), {alice});
        settleReadMarks(store, conv, alice, read);
    }
    {  // A meeting's chat.
        // The last argument, 1001, ties this chat to its meeting; loadMeetings() finds the chat
        // again by that number. The invite below repeats that meeting's code and says it has a
        // password, as is set there.
        const qint64 conv =
            store
                .addConversation(conversation_type::kMeetingChat, QStringLiteral("周例会"), alice,
                                 {alice, bob, zhangwei, wangfang}, 1001)
                .id;
        History h(store, conv, now.addSecs(-3 * 3600));
        h.add(0, message_type::kSystemNotice, QStringLiteral("会议聊天已开启"));
        h.add(alice, message_type::kMeetingInvite,
              json({{"title", "周例会"},
                    {"code", "123456789"},
                    {"has_password", true},
                    {"meeting_id", 1001}}));
        // The mark is on the last message, so nothing is unread here.
        const qint64 read = h.text(wangfang, QStringLiteral("我晚5分钟到"));
        settleReadMarks(store, conv, alice, read);
    }
    {  // Everyone.
        // Collected from the store rather than listed by hand, so the guest account is in it too.
        QList<qint64> all;
        for (const User& u : store.users()) all.append(u.id);
        const qint64 conv =
            store
                .addConversation(conversation_type::kGroup, QStringLiteral("全体员工 All hands"),
                                 chenjing, all)
                .id;
        History h(store, conv, now.addDays(-3));
        // The welcome notice is read, and the two lines after it are not.
        const qint64 read =
            h.add(0, message_type::kSystemNotice, QStringLiteral("欢迎加入 Quenlo"));
        h.text(chenjing, QStringLiteral("本周五下午三点全员大会，请准时参加。"));
        h.text(sophie, QStringLiteral("Noted, merci !"));
        settleReadMarks(store, conv, alice, read);
    }
    {  // One unread line from 张伟.
        const qint64 conv =
            store
                .addConversation(conversation_type::kDirect, QString(), zhangwei, {zhangwei, alice})
                .id;
        History h(store, conv, now.addSecs(-40 * 60));
        h.text(zhangwei, QStringLiteral("今晚发布，记得看一下监控"));
        // 0 lies before any message, so the one line stays unread.
        settleReadMarks(store, conv, alice, 0);
    }
    {  // All read.
        const qint64 conv =
            store.addConversation(conversation_type::kDirect, QString(), sophie, {sophie, alice})
                .id;
        History h(store, conv, now.addSecs(-5 * 3600));
        h.text(sophie, QStringLiteral("Bonjour Alice, can you share the deck?"));
        const qint64 read = h.text(alice, QStringLiteral("Sure, sending it now."));
        settleReadMarks(store, conv, alice, read);
    }
}

// The totals include what load() created: its conversations and messages are counted first, and
// only the difference is generated.
void DemoData::loadLarge(OrgStore& store) {
    load(store);
    QRandomGenerator random(kLargeSeed);
    const qint64 alice = id(store, "alice");
    QList<qint64> people;
    // Alice is left out because she is put into each generated conversation separately and must
    // not be drawn a second time.
    for (const User& u : store.users())
        if (u.id != alice) people.append(u.id);
    const qint64 dept = store.users().first().deptId;
    for (int i = 1; i <= kLargeExtraUsers; ++i) {
        User u;
        // Names run from user001 to user048, with Chinese display names for odd numbers and
        // English ones for even numbers.
        u.username = QStringLiteral("user%1").arg(i, 3, 10, QLatin1Char('0'));
        u.name =
            i % 2 ? QStringLiteral("测试用户 %1").arg(i) : QStringLiteral("Test User %1").arg(i);
        u.deptId = dept;
        u.roleId = 2;
        people.append(store.addUser(u, QString::fromLatin1(kDemoPassword)).id);
    }

    // Counts through Alice's conversations, which is enough because load() puts her in each one it
    // makes.
    qsizetype existingMessages = 0;
    const QList<const Conversation*> existing = store.conversationsOf(alice);
    for (const Conversation* c : existing) existingMessages += store.messages(c->id).size();
    const int newConversations = kLargeConversationCount - int(existing.size());
    // Nothing is left to add, and the division below must not see a zero.
    if (newConversations <= 0) return;
    // Spreads the missing messages evenly and hands the remainder out one by one. For example,
    // 1000 messages over 300 conversations make 3 each with 100 left over, so the first 100
    // conversations get 4.
    const qint64 perConversation = (kLargeMessageCount - existingMessages) / newConversations;
    qint64 leftOver = (kLargeMessageCount - existingMessages) % newConversations;

    const QDateTime base = QDateTime::currentDateTimeUtc().addDays(-30);
    for (int c = 0; c < newConversations; ++c) {
        // Conversations 0, 3, 6 and so on are direct chats; the rest are groups.
        const bool direct = c % 3 == 0;
        QList<qint64> members{alice};
        // bounded(5) yields 0 to 4, so a group has 2 to 6 others, or 3 to 7 members with Alice.
        const int others = direct ? 1 : 2 + int(random.bounded(5));
        // Draws again whenever someone is already in the list. This ends because at most 6 people
        // are needed and there are 60 to draw from: 12 from load() and 48 added above.
        while (members.size() < others + 1) {
            const qint64 candidate = people[int(random.bounded(quint32(people.size())))];
            if (!members.contains(candidate)) members.append(candidate);
        }
        if (direct && store.findDirect(alice, members[1])) members[1] = people[c % people.size()];
        const qint64 conv =
            store
                .addConversation(direct ? conversation_type::kDirect : conversation_type::kGroup,
                                 direct ? QString() : QStringLiteral("群聊 Group %1").arg(c + 1),
                                 alice, members)
                .id;
        // Starts are 97 seconds apart, conversation 0 at the base time and conversation 10 970
        // seconds later, so the chats do not all begin at once. Messages inside a chat follow at
        // one-minute steps.
        History h(store, conv, base.addSecs(qint64(c) * 97));
        // The counter drops by one per conversation, and the extra message stops once it reaches
        // 0.
        const qint64 count = perConversation + (leftOver-- > 0 ? 1 : 0);
        qint64 lastRead = 0;
        for (qint64 m = 0; m < count; ++m) {
            const qint64 sender = members[int(random.bounded(quint32(members.size())))];
            const qint64 msgId =
                h.add(sender, message_type::kText,
                      QStringLiteral("消息 message %1 / %2").arg(m + 1).arg(c + 1), 1);
            // c % 4 is the number of messages left after the mark. With 10 messages and c = 3 the
            // mark lands on the 7th and leaves 3; with c = 4 it lands on the last one. If a chat
            // has no more messages than that number, lastRead stays 0.
            if (m + 1 == count - qint64(c % 4))
                lastRead = msgId;  // a few unread in three of four chats
        }
        settleReadMarks(store, conv, alice, lastRead);
    }
}

void DemoData::loadMeetings(OrgStore& store, MeetingStore& meetings) {
    const qint64 alice = id(store, "alice"), bob = id(store, "bob"),
                 zhangwei = id(store, "zhangwei"), wangfang = id(store, "wangfang");
    const QDateTime now = QDateTime::currentDateTime();
    // The current hour with the minutes cut off, so planned times look like real appointments: at
    // 14:37 this is 14:00. Planned times are kept in local time, while actual start, end and join
    // times are converted to UTC.
    const QDateTime today = QDateTime(now.date(), QTime(now.time().hour(), 0));

    // The meeting chat the demo's chats already hold; the others are made at the first join, so
    // that the demo's conversation lists stay as they are.
    const auto chatOf = [&store](qint64 meetingId, qint64 hostId) -> qint64 {
        // Searches among the host's conversations, so it finds a chat only if the host is a member
        // of it. 0 means there is no chat yet.
        for (const Conversation* c : store.conversationsOf(hostId))
            if (c->meetingId == meetingId) return c->id;
        return 0;
    };
    const auto present = [&now](qint64 userId, int role, int minutesAgo, bool mic = false) {
        MeetingMember m;
        m.userId = userId;
        m.role = role;
        m.present = true;
        m.micEnabled = mic;
        m.joinedAt = now.addSecs(-60 * minutesAgo).toUTC();
        return m;
    };

    {
        Meeting m;
        m.id = 1001;
        m.title = QStringLiteral("周例会");
        m.code = QStringLiteral("123456789");
        m.hostId = alice;
        m.status = meeting_status::kInProgress;
        // Planned from one hour before the current full hour to one hour after it: at 14:37 that
        // is 13:00 to 15:00, so the present moment is inside the slot at any minute.
        m.startAt = today.addSecs(-3600);
        m.endAt = today.addSecs(3600);
        m.actualStartAt = now.addSecs(-25 * 60).toUTC();
        // Both joined after the actual start 25 minutes ago. Alice is the host but is not among
        // those present.
        m.members = {present(bob, meeting_role::kSpeaker, 20, true),
                     present(zhangwei, meeting_role::kViewer, 10)};
        m.chatConvId = chatOf(m.id, alice);
        CameraSource lobby;
        lobby.name = QStringLiteral("大厅 Lobby");
        lobby.location = QStringLiteral("1F");
        lobby.playUrl = QStringLiteral("rtsp://127.0.0.1:8554/lobby");
        CameraSource lab;
        lab.name = QStringLiteral("机房 Lab");
        lab.status = 2;
        lab.sourceType = 3;
        lab.playUrl = QStringLiteral("srt://127.0.0.1:9000?streamid=lab");
        // The cameras are registered first, because the meeting refers to them by the channel ids
        // that addCamera() hands out.
        m.cameraChannelIds = {meetings.addCamera(lobby).channelId,
                              meetings.addCamera(lab).channelId};
        // The password is passed beside the meeting and not set on it; the other meetings here are
        // added without one.
        meetings.addMeeting(std::move(m), QLatin1String(kDemoMeetingPassword));
    }
    {
        Meeting m;
        m.id = 1002;
        m.title = QStringLiteral("产品评审会");
        m.code = QStringLiteral("839201746");
        m.hostId = bob;
        m.status = meeting_status::kInProgress;
        m.startAt = today;
        m.actualStartAt = now.addSecs(-5 * 60).toUTC();
        m.recording = true;
        m.members = {present(bob, meeting_role::kHost, 5, true),
                     present(wangfang, meeting_role::kSpeaker, 4)};
        m.chatConvId = chatOf(m.id, bob);
        // The recording needs the id of a stored meeting, so the meeting is added first and the
        // recording id is written afterwards through the returned reference. m has been moved from
        // by then and must not be read.
        Meeting& stored = meetings.addMeeting(std::move(m));
        stored.activeRecordingId = meetings.addRecording(stored.id, bob).id;
    }
    {
        Meeting m;
        m.id = 1003;
        m.title = QStringLiteral("季度规划 Quarterly planning");
        m.code = QStringLiteral("512734098");
        m.hostId = alice;
        m.status = meeting_status::kScheduled;
        m.meetingType = 2;
        // Set on tomorrow's date, so the meeting is still ahead whenever the data is loaded.
        m.startAt = QDateTime(now.date().addDays(1), QTime(10, 0));
        m.endAt = QDateTime(now.date().addDays(1), QTime(11, 30));
        m.chatConvId = chatOf(m.id, alice);
        meetings.addMeeting(std::move(m));
    }
    {
        Meeting m;
        m.id = 1004;
        m.title = QStringLiteral("需求评审");
        m.code = QStringLiteral("667120385");
        m.hostId = bob;
        m.status = meeting_status::kEnded;
        m.startAt = QDateTime(now.date().addDays(-1), QTime(14, 0));
        m.endAt = QDateTime(now.date().addDays(-1), QTime(15, 0));
        // Actual times differ a little from the plan: 14:02:00 to 14:58:30 inside a slot from
        // 14:00 to 15:00, a real length of 56 minutes and 30 seconds.
        m.actualStartAt = QDateTime(now.date().addDays(-1), QTime(14, 2)).toUTC();
        m.actualEndAt = QDateTime(now.date().addDays(-1), QTime(14, 58, 30)).toUTC();
        m.recording = true;
        m.chatConvId = chatOf(m.id, bob);
        meetings.addMeeting(std::move(m));
    }
    {
        Meeting m;
        m.id = 1005;
        m.title = QStringLiteral("培训分享");
        m.code = QStringLiteral("904418273");
        m.hostId = alice;
        // Called off before it began, so it has a planned start but no actual times and nobody
        // present.
        m.status = meeting_status::kCancelled;
        m.startAt = QDateTime(now.date().addDays(2), QTime(16, 0));
        m.chatConvId = chatOf(m.id, alice);
        meetings.addMeeting(std::move(m));
    }
}

}  // namespace testserver
