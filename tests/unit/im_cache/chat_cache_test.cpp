/*
 * Runs ChatCache on real SQLite files in a temporary folder and checks both what it returns and
 * what it leaves on disk. The cache asks for the server address and the user through callbacks, so
 * a test that changes host_ or userId_ sends the next operation to another file. Operations are
 * coroutines that await() runs to their end; a failed one shows as unchanged or empty data, not as
 * an error the test has to catch. restart() proves what outlasts a run, and openDirect() gives a
 * second connection for damaging, altering or inspecting a file.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <memory>
#include <vector>

#include "features/im/services/chat_cache.h"
#include "features/im/services/chat_cache_store.h"
#include "features/im/services/sqlite_database.h"
#include "features/im/services/sqlite_library.h"
#include "tests/support/await.h"
#include "tests/support/missing_service.h"

namespace app {
namespace {

using testing_support::await;

// A null content is filled with "m" and the id, while an empty one that is not null stays empty,
// hence isNull(). The time grows with the id, so order by time and order by id agree: id 5 gives
// "m5" at 10:00:05.
MessageModel message(qint64 id, qint64 conversationId, QString content = {}) {
    return MessageModel{
        .id = id,
        .conversationId = conversationId,
        .senderId = 7,
        .content = content.isNull() ? QStringLiteral("m%1").arg(id) : content,
        .createdAt = QDateTime(QDate(2024, 3, 1), QTime(10, 0), Qt::UTC).addSecs(id)};
}

// Both ends are included, and a |last| below |first| gives an empty list.
QList<MessageModel> range(qint64 first, qint64 last, qint64 conversationId) {
    QList<MessageModel> list;
    for (qint64 id = first; id <= last; ++id) list.append(message(id, conversationId));
    return list;
}

// Keeps the order of the page, so a comparison with idRange() checks sorting as well as
// membership.
QList<qint64> idsOf(const QList<MessageModel>& messages) {
    QList<qint64> ids;
    for (const MessageModel& m : messages) ids.append(m.id);
    return ids;
}

QList<qint64> idRange(qint64 first, qint64 last) {
    QList<qint64> ids;
    for (qint64 id = first; id <= last; ++id) ids.append(id);
    return ids;
}

// A cache over a temporary folder whose server address and signed-in user the test changes at will.
// restart() drops the cache and builds a new one over the same files, as a new run would.
class ChatCacheTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Comes first because openDirect() dereferences the library instance.
        if (!SqliteLibrary::instance()) QUENLO_MISSING("the SQLite library");
        ASSERT_TRUE(dir_.isValid());
        restart();
    }

    void restart() {
        // The old cache has to be gone before the new one is built. Assignment alone would
        // construct the new one while the old still held the same files.
        cache_.reset();
        // The callbacks read the fixture's members when they are called, so later changes to host_
        // and userId_ take effect without a new cache.
        cache_ =
            std::make_unique<ChatCache>(ChatCache::Settings{.host = [this] { return host_; },
                                                            .userId = [this] { return userId_; },
                                                            .folder = dir_.path()});
    }

    // Uses the current userId_, so a path for another user has to be taken while that user is set.
    QString pathFor(const QString& host) const {
        return QDir(dir_.path()).filePath(ChatCache::dbName(host, userId_));
    }

    // A second connection to the cache file, for looking behind the cache's back.
    std::unique_ptr<SqliteDatabase> openDirect(const QString& path) {
        // A separate connection, so it sees only what the cache has committed. It lives as long as
        // the returned pointer, which for a call chained to openDirect() is one statement.
        auto db = std::make_unique<SqliteDatabase>(*SqliteLibrary::instance());
        db->open(path);
        return db;
    }

    QTemporaryDir dir_;
    QString host_ = QStringLiteral("127.0.0.1:8443");
    qint64 userId_ = 7;
    // Declared last and so destroyed first: the folder and the members its callbacks read are
    // still there while the cache goes away.
    std::unique_ptr<ChatCache> cache_;
};

TEST(ChatCacheFileName, FollowsTheServerAddressAndTheUser) {
    struct Case {
        const char* host;
        qint64 userId;
        const char* file;
        const char* shared;  // the earlier layout's
    };
    // ASCII letters, digits, dots, dashes and underscores stay, and each other character becomes
    // one underscore. "srv:8443" gives "srv_8443", and with its backslashes replaced "..\..\evil"
    // stays a plain file name in the folder. An empty address leaves its piece out.
    const Case cases[] = {
        {"", 7, "im_chat_cache_user7.db", "im_chat_cache.db"},
        {"srv:8443", 7, "im_chat_cache_srv_8443_user7.db", "im_chat_cache_srv_8443.db"},
        {"srv:8443", 12, "im_chat_cache_srv_8443_user12.db", "im_chat_cache_srv_8443.db"},
        {"srv:8080", 7, "im_chat_cache_srv_8080_user7.db", "im_chat_cache_srv_8080.db"},
        {"srv/a b", 7, "im_chat_cache_srv_a_b_user7.db", "im_chat_cache_srv_a_b.db"},
        {"im.example-1_x.org", 7, "im_chat_cache_im.example-1_x.org_user7.db",
         "im_chat_cache_im.example-1_x.org.db"},
        {"..\\..\\evil", 7, "im_chat_cache_.._.._evil_user7.db", "im_chat_cache_.._.._evil.db"},
        {"héllo", 7, "im_chat_cache_h_llo_user7.db", "im_chat_cache_h_llo.db"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.host);
        EXPECT_EQ(ChatCache::dbName(QString::fromUtf8(c.host), c.userId),
                  QString::fromUtf8(c.file));
        // The earlier name has no user in it, so users 7 and 12 on srv:8443 lead to the same
        // shared file.
        EXPECT_EQ(ChatCache::sharedDbName(QString::fromUtf8(c.host)), QString::fromUtf8(c.shared));
    }
}

TEST_F(ChatCacheTest, CreatesTheFileWithTheCurrentSchemaInWalMode) {
    // A mere read is enough to create the file.
    EXPECT_EQ(await(cache_->countForConversation(1)), 0);
    ASSERT_TRUE(QFile::exists(pathFor(host_)));

    auto db = openDirect(pathFor(host_));
    EXPECT_EQ(db->queryInt("PRAGMA user_version"), ChatCacheStore::kSchemaVersion);
    // SQLite records WAL mode in the database file itself, so this second connection reports what
    // the cache has set.
    auto mode = db->prepare("PRAGMA journal_mode");
    ASSERT_TRUE(mode->step());
    EXPECT_EQ(mode->text(0), "wal");
    // Two tables and one index, each counted once.
    EXPECT_EQ(db->queryInt("SELECT COUNT(*) FROM sqlite_master WHERE name IN ('messages', "
                           "'clear_marks', 'idx_msg_conv')"),
              3);
}

TEST_F(ChatCacheTest, OptimisticMessagesNeverOpenTheFile) {
    // Ids of 0 and below belong to messages that exist only locally. Both ways of writing are
    // tried, and neither may store them.
    await(cache_->upsert(message(-1, 1)));
    await(cache_->upsert(message(0, 1)));
    await(cache_->upsertAll({message(-2, 1), message(0, 1)}));
    cache_->drain();
    // An empty folder says more than an empty page: not even a database file was created.
    EXPECT_TRUE(QDir(dir_.path()).isEmpty());

    // In a mixed batch only the local message is dropped; the one with a real id is written.
    await(cache_->upsertAll({message(-3, 1), message(5, 1)}));
    EXPECT_EQ(idsOf(await(cache_->queryByConversation(1))), (QList<qint64>{5}));
}

TEST_F(ChatCacheTest, BatchWriteThenNewestPageOldestFirst) {
    QList<MessageModel> batch = range(1, 120, 1);
    batch += range(1001, 1010, 2);
    std::reverse(batch.begin(), batch.end());  // write order does not matter
    await(cache_->upsertAll(batch));

    // A page holds the newest 50 messages, given oldest first: of 1 to 120 it is 71 to 120. The
    // count covers all stored rows, not just the page.
    EXPECT_EQ(idsOf(await(cache_->queryByConversation(1))), idRange(71, 120));
    EXPECT_EQ(await(cache_->countForConversation(1)), 120);
    EXPECT_EQ(idsOf(await(cache_->queryByConversation(2))), idRange(1001, 1010));
    // A conversation never written to gives an empty page.
    EXPECT_TRUE(await(cache_->queryByConversation(3)).isEmpty());
}

TEST_F(ChatCacheTest, RowsRoundTripEveryStoredField) {
    // The text fields all differ, so two swapped columns would show. The size needs more than 32
    // bits, and the two times carry milliseconds that storage in whole seconds would lose.
    const MessageModel full{
        .id = 42,
        .conversationId = 9,
        .senderId = 7,
        .senderName = "Bo",
        .senderAvatar = "/a/7.png",
        .type = message_type::kVideo,
        .content = "",
        .fileUrl = "/uploads/1/v.mp4",
        .fileName = "v.mp4",
        .fileSize = 5'000'000'000,
        .thumbnailUrl = "/uploads/1/v.jpg",
        .replyToId = 40,
        .replySenderName = "Al",
        .replyContent = "see this",
        .replyMsgType = 1,
        .atUsers = {3, 5},
        .revokedAt = QDateTime(QDate(2024, 3, 2), QTime(8, 0, 0, 125), Qt::UTC),
        .createdAt = QDateTime(QDate(2024, 3, 1), QTime(10, 0, 0, 250), Qt::UTC),
        .isPending = true,
        .sendFailed = true};
    await(cache_->upsert(full));
    const QList<MessageModel> page = await(cache_->queryByConversation(9));
    ASSERT_EQ(page.size(), 1);
    const MessageModel& m = page.first();
    EXPECT_EQ(m.senderId, 7);
    EXPECT_EQ(m.senderName, "Bo");
    EXPECT_EQ(m.senderAvatar, "/a/7.png");
    EXPECT_EQ(m.type, message_type::kVideo);
    EXPECT_EQ(m.fileUrl, "/uploads/1/v.mp4");
    EXPECT_EQ(m.fileName, "v.mp4");
    EXPECT_EQ(m.fileSize, 5'000'000'000);
    EXPECT_EQ(m.thumbnailUrl, "/uploads/1/v.jpg");
    EXPECT_EQ(m.replyToId, 40);
    EXPECT_EQ(m.replySenderName, "Al");
    EXPECT_EQ(m.replyContent, "see this");
    EXPECT_EQ(m.replyMsgType, 1);
    EXPECT_EQ(m.atUsers, (QList<qint64>{3, 5}));
    EXPECT_EQ(m.revokedAt, full.revokedAt);
    EXPECT_EQ(m.createdAt, full.createdAt);
    // Two QDateTime values are equal when they mean the same instant, whatever their time zone, so
    // UTC has to be checked on its own.
    EXPECT_EQ(m.createdAt.timeSpec(), Qt::UTC);
    // The local flags are never stored.
    EXPECT_FALSE(m.isPending);
    EXPECT_FALSE(m.sendFailed);
}

TEST_F(ChatCacheTest, WritingAnIdAgainReplacesTheRow) {
    await(cache_->upsert(message(7, 1, "first")));
    // Goes through the batch on purpose, so that replacing is checked across both ways of writing.
    await(cache_->upsertAll({message(7, 1, "second")}));
    const QList<MessageModel> page = await(cache_->queryByConversation(1));
    ASSERT_EQ(page.size(), 1);
    EXPECT_EQ(page.first().content, "second");
}

TEST_F(ChatCacheTest, TextIsStoredVerbatim) {
    // Each text would suffer from a different shortcut: quotes and placeholders from SQL put
    // together as a string, the inner NUL from a length found by searching for the end. That one
    // is given its length of 10: three characters, the NUL and six more.
    const QStringList texts{
        QStringLiteral("it's \"quoted\""),
        QStringLiteral("'); DROP TABLE messages; --"),
        QStringLiteral("100% _match_ \\ ? ?1 :name @x $y"),
        QStringLiteral("多语言 😀 テキスト"),
        QString::fromUtf16(u"nul\0inside", 10),
        QStringLiteral(""),
    };
    QList<MessageModel> batch;
    for (int i = 0; i < texts.size(); ++i) {
        // Ids follow the index, so the page comes back in the order of |texts| and can be compared
        // by position.
        MessageModel m = message(i + 1, 4, texts[i]);
        m.senderName = texts[i];
        m.fileName = texts[i];
        batch.append(m);
    }
    await(cache_->upsertAll(batch));
    const QList<MessageModel> page = await(cache_->queryByConversation(4));
    ASSERT_EQ(page.size(), texts.size());
    for (int i = 0; i < texts.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(page[i].content, texts[i]);
        EXPECT_EQ(page[i].senderName, texts[i]);
        EXPECT_EQ(page[i].fileName, texts[i]);
    }
}

TEST_F(ChatCacheTest, DeleteAndRecall) {
    await(cache_->upsertAll(range(1, 3, 1)));
    await(cache_->markDeleted(2));
    // markRevoked() is given no time, so the cache sets one itself. It can only be bounded from
    // below by the clock read just before, here with a millisecond to spare.
    const QDateTime before = QDateTime::currentDateTimeUtc().addMSecs(-1);
    await(cache_->markRevoked(3));
    const QList<MessageModel> page = await(cache_->queryByConversation(1));
    EXPECT_EQ(idsOf(page), (QList<qint64>{1, 3}));
    // The recall of 3 must not touch its neighbour.
    EXPECT_FALSE(page[0].revokedAt);
    ASSERT_TRUE(page[1].revokedAt);
    EXPECT_GE(*page[1].revokedAt, before);

    // A page fetched before the deletion and the recall is written after them, then a new run.
    await(cache_->upsertAll(range(1, 3, 1)));
    // The copies written again carry no recall time and include the deleted message. Plain
    // replacing would bring 2 back and undo the recall of 3.
    await(cache_->upsert(message(3, 1, "edited")));
    restart();
    const QList<MessageModel> later = await(cache_->queryByConversation(1));
    EXPECT_EQ(idsOf(later), (QList<qint64>{1, 3}));
    ASSERT_EQ(later.size(), 2);
    // Exactly the first recall time, so the later writes neither cleared it nor set a new one.
    EXPECT_EQ(later[1].revokedAt, page[1].revokedAt);
    EXPECT_EQ(later[1].content, "edited");  // the rest of the row is still the newest copy
}

TEST_F(ChatCacheTest, ClearMarksHideClearedMessagesAcrossARestart) {
    // Conversation 1 gets 100 messages, of which a mark at 500 hides 451 to 500 and leaves 50.
    // Conversation 2 has only ids below that mark.
    await(cache_->upsertAll(range(451, 550, 1) + range(1, 5, 2)));
    QSignalSpy cleared(cache_.get(), &ChatCache::conversationCleared);

    await(cache_->clearUpTo(1, 500));
    ASSERT_EQ(cleared.count(), 1);
    EXPECT_EQ(cleared.first().first().toLongLong(), 1);
    EXPECT_EQ(await(cache_->getClearMark(1)), 500);
    EXPECT_EQ(await(cache_->countForConversation(1)), 50);
    EXPECT_EQ(idsOf(await(cache_->queryByConversation(1))), idRange(501, 550));

    // Written again (a history page from the server): stored, but stays hidden.
    await(cache_->upsert(message(480, 1)));
    EXPECT_EQ(idsOf(await(cache_->queryByConversation(1))), idRange(501, 550));
    EXPECT_EQ(await(cache_->countForConversation(1)), 50);
    // Its ids are all below 500, yet they stay: a mark counts for its own conversation alone.
    EXPECT_EQ(idsOf(await(cache_->queryByConversation(2))), idRange(1, 5));

    restart();
    EXPECT_EQ(await(cache_->getClearMark(1)), 500);
    // 0 is the answer for a conversation that was never cleared.
    EXPECT_EQ(await(cache_->getClearMark(2)), 0);
    EXPECT_EQ(await(cache_->countForConversation(1)), 50);
    EXPECT_EQ(idsOf(await(cache_->queryByConversation(1))).first(), 501);
}

TEST_F(ChatCacheTest, TheFolderAndEveryFileAreTheUsersAlone) {
    // A folder and a file left open to others by an earlier run are narrowed too.
    ASSERT_TRUE(QFile::setPermissions(dir_.path(), QFileDevice::Permissions(0x7775)));
    const QString path = pathFor(host_);
    await(cache_->upsertAll(range(1, 5, 1)));
    // A clear also writes its mark to the .clear-marks file, which is one of the four files
    // checked below.
    await(cache_->clearUpTo(1, 2));
    const auto ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    const auto permissions = [](const QString& file) {
        // Qt gives one hexadecimal digit each to owner, user, group and others. The mask drops the
        // second, which repeats the rights of the current user.
        return QFileInfo(file).permissions() & QFileDevice::Permissions(0x7077);  // the owner, the group, others
    };
    // A folder needs the execute right to be entered, so its owner keeps one right more than for
    // the files.
    EXPECT_EQ(permissions(dir_.path()), ownerOnly | QFileDevice::ExeOwner);
    // SQLite normally removes the -wal and -shm files when the last connection closes, so they are
    // looked at while the cache is still open.
    for (const QString& file : {path, path + QStringLiteral("-wal"), path + QStringLiteral("-shm"),
                                path + QStringLiteral(".clear-marks")}) {
        ASSERT_TRUE(QFileInfo::exists(file)) << file.toStdString();
        EXPECT_EQ(permissions(file), ownerOnly) << file.toStdString();
    }

    cache_.reset();
    // Opens the database to others between two runs, to show that an existing file is narrowed as
    // well as a new one.
    ASSERT_TRUE(QFile::setPermissions(path, ownerOnly | QFileDevice::ReadOther));
    restart();
    // This first operation opens the file, so it must come before the permission check. Of the
    // five messages, two were cleared.
    EXPECT_EQ(await(cache_->countForConversation(1)), 3);
    EXPECT_EQ(permissions(path), ownerOnly);
}

TEST_F(ChatCacheTest, AFolderLinkedToAnotherOfTheUsersOwnKeepsTheCache) {
    // The user moved the data folder and linked it back: the cache follows the link.
    const QString moved = QDir(dir_.path()).filePath(QStringLiteral("moved"));
    const QString linked = QDir(dir_.path()).filePath(QStringLiteral("linked"));
    ASSERT_TRUE(QDir().mkpath(moved));
    ASSERT_TRUE(QFile::link(moved, linked));
    // Replaces the fixture's cache; restart() would go back to the folder without the link.
    cache_ = std::make_unique<ChatCache>(ChatCache::Settings{
        .host = [this] { return host_; }, .userId = [this] { return userId_; }, .folder = linked});
    await(cache_->upsertAll(range(1, 3, 1)));
    EXPECT_EQ(await(cache_->countForConversation(1)), 3);
    // The mask keeps the digits for group and others, and both must be empty. The rights are read
    // from the target itself, not through the link.
    EXPECT_EQ(QFileInfo(moved).permissions() & QFileDevice::Permissions(0x0077), QFileDevice::Permissions{})
        << "the folder the link leads to is the user's alone";
}

TEST_F(ChatCacheTest, ALaterClearReplacesTheMarkAndZeroHidesNothing) {
    await(cache_->upsertAll(range(1, 10, 1)));
    QSignalSpy cleared(cache_.get(), &ChatCache::conversationCleared);
    await(cache_->clearUpTo(1, 0));
    // Clearing up to 0 removes nothing but is still reported.
    EXPECT_EQ(cleared.count(), 1);
    EXPECT_EQ(await(cache_->getClearMark(1)), 0);
    EXPECT_EQ(await(cache_->countForConversation(1)), 10);

    await(cache_->clearUpTo(1, 8));
    await(cache_->clearUpTo(1, 3));  // a smaller mark still replaces the earlier one
    EXPECT_EQ(await(cache_->getClearMark(1)), 3);
    // Messages 4 to 8 stay away although the mark is now 3, because the first clear deleted their
    // rows and did not just hide them.
    EXPECT_EQ(idsOf(await(cache_->queryByConversation(1))), (QList<qint64>{9, 10}));
    await(cache_->upsertAll(range(4, 8, 1)));
    // Once written again they lie above the mark and show next to 9 and 10.
    EXPECT_EQ(idsOf(await(cache_->queryByConversation(1))), idRange(4, 10));
    // One signal for each of the clears up to 0, 8 and 3.
    EXPECT_EQ(cleared.count(), 3);
}

TEST_F(ChatCacheTest, AClearThatCannotStoreItsMarkDeletesNothing) {
    // Also creates the file and its tables, without which the trigger below could not be added.
    await(cache_->upsertAll(range(1, 10, 1)));
    openDirect(pathFor(host_))
        ->execute(
            "CREATE TRIGGER refuse_marks BEFORE INSERT ON clear_marks BEGIN SELECT RAISE(ABORT, "
            "'refused'); END");
    QSignalSpy cleared(cache_.get(), &ChatCache::conversationCleared);

    await(cache_->clearUpTo(1, 5));
    // The mark and the deletion stand or fall together. Deleting without a mark would let the
    // messages come back with the next page from the server, and a signal would announce a clear
    // that did not happen.
    EXPECT_EQ(cleared.count(), 0);
    EXPECT_EQ(await(cache_->countForConversation(1)), 10);
    EXPECT_EQ(await(cache_->getClearMark(1)), 0);
}

TEST_F(ChatCacheTest, AFailedBatchIsRolledBackWhole) {
    await(cache_->upsert(message(1, 1, "kept")));
    openDirect(pathFor(host_))
        ->execute(
            "CREATE TRIGGER refuse_seven BEFORE INSERT ON messages WHEN NEW.id = 7 BEGIN SELECT "
            "RAISE(ABORT, 'refused'); END");

    // By the time 7 is refused, 1 would already be changed and 5 inserted. A rollback of the whole
    // batch undoes both, and 9 is not stored either.
    await(
        cache_->upsertAll({message(1, 1, "changed"), message(5, 1), message(7, 1), message(9, 1)}));
    const QList<MessageModel> page = await(cache_->queryByConversation(1));
    ASSERT_EQ(idsOf(page), (QList<qint64>{1}));
    EXPECT_EQ(page.first().content, "kept");
}

TEST_F(ChatCacheTest, ADamagedFileIsSetAsideAndRecreated) {
    const QString path = pathFor(host_);
    // 11,200 bytes, longer than an SQLite header but without a valid one.
    const QByteArray garbage = QByteArray("this is not a database file ").repeated(400);
    {
        // The inner block closes the file, so its bytes are written out before the cache opens it.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(garbage);
    }

    // The write that meets the damage is not lost: it ends up in the new file.
    await(cache_->upsertAll(range(1, 3, 1)));
    EXPECT_EQ(idsOf(await(cache_->queryByConversation(1))), idRange(1, 3));

    const QStringList aside =
        QDir(dir_.path()).entryList({QFileInfo(path).fileName() + ".corrupt-*"}, QDir::Files);
    ASSERT_EQ(aside.size(), 1);
    QFile kept(QDir(dir_.path()).filePath(aside.first()));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    // The damaged file is moved as it was, byte for byte, and not emptied or deleted.
    EXPECT_EQ(kept.readAll(), garbage);
    EXPECT_EQ(openDirect(path)->queryInt("PRAGMA user_version"), ChatCacheStore::kSchemaVersion);
}

TEST_F(ChatCacheTest, ClearMarksSurviveADamagedFile) {
    await(cache_->upsertAll(range(1, 12, 1)));
    await(cache_->clearUpTo(1, 11));
    // The cache must let go of the file before it is overwritten.
    cache_.reset();
    {
        QFile file(pathFor(host_));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QByteArray("this is not a database file ").repeated(400));
    }
    // The write-ahead log could still hold committed pages. Removing it makes sure that nothing is
    // recovered from there.
    QFile::remove(pathFor(host_) + "-wal");
    QFile::remove(pathFor(host_) + "-shm");
    restart();
    // The database is garbage and its log is gone, so the mark can only have been kept outside
    // them.
    EXPECT_EQ(await(cache_->getClearMark(1)), 11);
    // A page from the server that still holds the cleared messages shows only what came after.
    await(cache_->upsertAll(range(1, 12, 1)));
    // The page brings all twelve messages back, and the surviving mark hides the first eleven
    // again.
    EXPECT_EQ(idsOf(await(cache_->queryByConversation(1))), (QList<qint64>{12}));
}

TEST_F(ChatCacheTest, ClearMarksSurviveAFileSetAsideWhileInUse) {
    // An operation that meets a damaged file sets it aside; the next one starts a new file.
    await(cache_->upsertAll(range(1, 12, 1)));
    await(cache_->clearUpTo(1, 11));
    cache_.reset();
    // Called directly, with no cache open, to bring about the state that a damaged file leaves
    // behind.
    ChatCacheStore::setAside(pathFor(host_));
    restart();
    EXPECT_EQ(await(cache_->getClearMark(1)), 11);
    await(cache_->upsertAll(range(1, 12, 1)));
    EXPECT_EQ(idsOf(await(cache_->queryByConversation(1))), (QList<qint64>{12}));
}

TEST_F(ChatCacheTest, AFileThatCannotBeOpenedIsSetAsideToo) {
    // A folder in the file's place cannot be opened as a database.
    const QString path = pathFor(host_);
    // The folder has something in it, so it cannot simply be removed as an empty one could.
    ASSERT_TRUE(QDir().mkpath(path + "/inside"));

    await(cache_->upsert(message(1, 1)));
    EXPECT_EQ(idsOf(await(cache_->queryByConversation(1))), (QList<qint64>{1}));
    // A regular file now stands where the folder was, and the message was written to it in the
    // same operation.
    EXPECT_TRUE(QFileInfo(path).isFile());
    // Looks for folders, since what was set aside is one; a filter for files would miss it.
    EXPECT_EQ(
        QDir(dir_.path()).entryList({QFileInfo(path).fileName() + ".corrupt-*"}, QDir::Dirs).size(),
        1);
}

TEST_F(ChatCacheTest, FollowsTheServerAddress) {
    await(cache_->upsertAll(range(1, 3, 1)));
    host_ = QStringLiteral("other.example");
    // The conversation number is the same as before, but it belongs to another server and starts
    // empty.
    EXPECT_TRUE(await(cache_->queryByConversation(1)).isEmpty());
    await(cache_->upsert(message(100, 1)));
    EXPECT_EQ(idsOf(await(cache_->queryByConversation(1))), (QList<qint64>{100}));

    host_ = QStringLiteral("127.0.0.1:8443");
    // Changing back finds the first file as it was, without the message written for the other
    // server.
    EXPECT_EQ(idsOf(await(cache_->queryByConversation(1))), idRange(1, 3));
    EXPECT_TRUE(QFile::exists(pathFor(QStringLiteral("other.example"))));
}

TEST_F(ChatCacheTest, EachUserHasAFileOfTheirOwnAndNobodyHasNone) {
    await(cache_->upsertAll(range(1, 3, 1)));
    // Conversation 2 has no messages; a mark can be set all the same, and it has to belong to this
    // user only.
    await(cache_->clearUpTo(2, 40));

    userId_ = 12;
    EXPECT_TRUE(await(cache_->queryByConversation(1)).isEmpty());
    EXPECT_EQ(await(cache_->getClearMark(2)), 0);
    await(cache_->upsert(message(100, 1)));
    EXPECT_EQ(idsOf(await(cache_->queryByConversation(1))), (QList<qint64>{100}));

    userId_ = 0;  // signed out: nothing is read, written or created
    // Taken after user 12 has written, so that file is part of the list and only files created
    // while signed out would make a difference.
    const QStringList before = QDir(dir_.path()).entryList(QDir::Files);
    await(cache_->upsert(message(200, 1)));
    EXPECT_TRUE(await(cache_->queryByConversation(1)).isEmpty());
    EXPECT_EQ(await(cache_->countForConversation(1)), 0);
    // Comes before the folder is read again, so that no work is still waiting when the names are
    // compared.
    cache_->drain();
    EXPECT_EQ(QDir(dir_.path()).entryList(QDir::Files), before);

    userId_ = 7;
    EXPECT_EQ(idsOf(await(cache_->queryByConversation(1))), idRange(1, 3));
    // User 7 gets back the mark as well as the messages, untouched by what user 12 did.
    EXPECT_EQ(await(cache_->getClearMark(2)), 40);
}

TEST_F(ChatCacheTest, TheEarlierPerServerFileIsSetAsideAndReadForNobody) {
    // Written under the earlier layout's name, as a former version did for whoever signed in.
    const QString shared = QDir(dir_.path()).filePath(ChatCache::sharedDbName(host_));
    // Another user writes the messages, so that anything user 7 sees later can come only from the
    // shared file.
    userId_ = 99;
    await(cache_->upsertAll(range(1, 3, 1)));
    cache_.reset();
    // pathFor() follows userId_, so the renaming has to happen before the user is changed to 7.
    ASSERT_TRUE(QFile::rename(pathFor(host_), shared));
    userId_ = 7;
    restart();

    EXPECT_TRUE(await(cache_->queryByConversation(1)).isEmpty());
    EXPECT_FALSE(QFile::exists(shared));
    // The ending of the new name varies, hence the pattern; it also matches side files that were
    // moved along with the database.
    const QStringList aside =
        QDir(dir_.path())
            .entryList({ChatCache::sharedDbName(host_) + QStringLiteral(".unowned-*")});
    EXPECT_FALSE(aside.isEmpty());
    // The messages were written by user 99, but the shared name does not say so, and they are not
    // handed back even to that user.
    userId_ = 99;
    EXPECT_TRUE(await(cache_->queryByConversation(1)).isEmpty()) << "not even its writer's";
}

TEST_F(ChatCacheTest, AVersionOneFileGainsClearMarksAndKeepsItsMessages) {
    {
        auto db = openDirect(pathFor(host_));
        // The messages table alone, without clear_marks and without the index, which the cache has
        // to add when it opens the file.
        db->execute(
            "CREATE TABLE messages (id INTEGER PRIMARY KEY, conversation_id INTEGER NOT NULL, "
            "sender_id INTEGER NOT NULL DEFAULT 0, sender_name TEXT NOT NULL DEFAULT '', "
            "sender_avatar TEXT NOT NULL DEFAULT '', type INTEGER NOT NULL DEFAULT 1, "
            "content TEXT NOT NULL DEFAULT '', file_url TEXT NOT NULL DEFAULT '', file_name TEXT "
            "NOT NULL DEFAULT '', "
            "file_size INTEGER NOT NULL DEFAULT 0, thumbnail_url TEXT NOT NULL DEFAULT '', "
            "reply_to_id INTEGER NOT NULL DEFAULT 0, reply_sender_name TEXT NOT NULL DEFAULT '', "
            "reply_content TEXT NOT NULL DEFAULT '', reply_msg_type INTEGER NOT NULL DEFAULT 0, "
            "at_users TEXT NOT NULL DEFAULT '[]', revoked_at INTEGER, created_at INTEGER NOT "
            "NULL)");
        // Names just four columns; the others take their defaults, which must read back as a valid
        // message.
        db->execute(
            "INSERT INTO messages (id, conversation_id, content, created_at) VALUES (11, 1, 'old', "
            "1700000000000)");
        // The version stored in the file tells the cache which steps are still to be done. A new
        // database has 0 here.
        db->execute("PRAGMA user_version = 1");
    }
    const QList<MessageModel> page = await(cache_->queryByConversation(1));
    ASSERT_EQ(idsOf(page), (QList<qint64>{11}));
    EXPECT_EQ(page.first().content, "old");
    // Times are stored as milliseconds since 1970 in UTC, so the number put in above comes back as
    // this instant.
    EXPECT_EQ(page.first().createdAt, QDateTime::fromMSecsSinceEpoch(1700000000000, Qt::UTC));
    // Works only if the missing table was added on opening.
    await(cache_->clearUpTo(1, 11));
    EXPECT_EQ(await(cache_->getClearMark(1)), 11);
    EXPECT_EQ(openDirect(pathFor(host_))->queryInt("PRAGMA user_version"),
              ChatCacheStore::kSchemaVersion);
}

TEST_F(ChatCacheTest, MentionListsReadFromRows) {
    await(cache_->upsert(message(1, 1)));
    struct Case {
        const char* atUsers;
        QList<qint64> expected;
    };
    // Only an array made up of numbers is accepted. One wrong element empties the whole list, so
    // [3,"a"] does not give 3, and broken text, an object or a bare number gives an empty list and
    // no failure.
    const Case cases[] = {
        {"[3,5]", {3, 5}}, {"[]", {}},        {"", {}},  {"not json", {}},
        {"[3,\"a\"]", {}}, {"{\"a\":1}", {}}, {"7", {}},
    };
    auto db = openDirect(pathFor(host_));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.atUsers);
        // Changes the row behind the cache while it is open. The query below sees the new value,
        // so pages are read from the file and not from a copy in memory.
        auto update = db->prepare("UPDATE messages SET at_users = ? WHERE id = 1");
        update->bind(1, QString::fromUtf8(c.atUsers)).run();
        EXPECT_EQ(await(cache_->queryByConversation(1)).first().atUsers, c.expected);
    }
}

TEST_F(ChatCacheTest, AnOpenThatFailsIsTriedAgainByTheNextOperation) {
    // A plain file where the folder should be: nothing can be created below it.
    const QString blocked = QDir(dir_.path()).filePath("blocked");
    {
        QFile file(blocked);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    cache_ = std::make_unique<ChatCache>(ChatCache::Settings{
        .host = [this] { return host_; }, .userId = [this] { return userId_; }, .folder = blocked});
    // With no file to open, writing does nothing, and the three reads below answer with an empty
    // page, 0 and 0.
    await(cache_->upsert(message(1, 1)));
    EXPECT_TRUE(await(cache_->queryByConversation(1)).isEmpty());
    EXPECT_EQ(await(cache_->countForConversation(1)), 0);
    EXPECT_EQ(await(cache_->getClearMark(1)), 0);
    QSignalSpy cleared(cache_.get(), &ChatCache::conversationCleared);
    await(cache_->clearUpTo(1, 5));
    // A clear that could not be stored must not be announced.
    EXPECT_EQ(cleared.count(), 0);

    // From here on the folder can be created. The same cache object is used on purpose: a failed
    // open must not be remembered as final.
    ASSERT_TRUE(QFile::remove(blocked));
    await(cache_->upsert(message(1, 1)));
    EXPECT_EQ(idsOf(await(cache_->queryByConversation(1))), (QList<qint64>{1}));
}

TEST_F(ChatCacheTest, OperationsStartedTogetherShareOneOpenAndKeepTheirOrder) {
    std::vector<QCoro::Task<void>> writes;
    // QCoro tasks start running when they are created, so all twenty writes are under way before
    // the first one is awaited.
    for (qint64 id = 1; id <= 20; ++id) writes.push_back(cache_->upsert(message(id, 1)));
    // Started last but before any write has been awaited, so a result of 20 shows that the count
    // waited its turn behind them.
    QCoro::Task<qint64> count = cache_->countForConversation(1);
    for (auto& write : writes) await(std::move(write));
    EXPECT_EQ(await(std::move(count)), 20);
}

}  // namespace
}  // namespace app
