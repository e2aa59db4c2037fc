/*
 * Builds the surroundings of each IM state test and the messages and conversations it feeds in.
 * SetUp() creates the cache, notifications and fakes, wires them into the environment and only
 * then starts the states. TearDown() takes them down in an order that keeps the cache alive until
 * pending work has settled. The builders place their timestamps relative to baseTime(), so
 * expected orders and times are fixed.
 */
#include "tests/unit/im_state/im_state_fixture.h"

#include "tests/support/placeholder_texts.h"

namespace app::testing {

namespace {
constexpr int kSettleRounds = 5;
constexpr int kSettleWaitMs = 2;
}  // namespace

void ImStateFixture::SetUpTestSuite() {
    testing_support::installPlaceholderTexts(QJsonObject{
        {"im.loadFailed", "<load failed: {0}>"},
        {"im.loadMoreFailed", "<load more failed: {0}>"},
        {"im.groupChat", "<group chat>"},
        {"im.typeImage", "<image>"},
        {"im.revokedPlaceholder", "<revoked>"},
    });
}

void ImStateFixture::SetUp() {
    ASSERT_TRUE(cacheDir_.isValid());
    // Static, so a repeated SetUp() within one test, which keeps the same temporary folder, also
    // gets a new host name.
    static int run = 0;
    const QString host = QStringLiteral("run%1.test").arg(++run);  // a cache file of its own
    // The user id is looked up through user_ when the cache asks, so a test can switch users after
    // SetUp(); with nobody signed in it is 0.
    cache_ = std::make_unique<ChatCache>(
        ChatCache::Settings{.host = [host] { return host; },
                            .userId = [this] { return user_ ? user_->id : qint64(0); },
                            .folder = cacheDir_.path()});
    notifications_ = std::make_unique<NotificationService>();
    remote_ = std::make_shared<FakeImRemote>();
    socket_ = std::make_shared<FakeImSocket>();
    env_ = std::make_shared<ImEnvironment>();
    notified_.clear();
    user_ = UserModel{.id = kMe,
                      .username = QStringLiteral("me"),
                      .name = QStringLiteral("Me"),
                      .avatarUrl = QStringLiteral("/a/me.png")};
    // These are borrowed pointers: cache_ and notifications_ keep ownership and have to outlive
    // the states that use the environment.
    env_->cache = cache_.get();
    env_->notifications = notifications_.get();
    env_->currentUser = [this] { return user_; };
    env_->notifyNewMessage = [this](const QString& body, qint64 conversationId,
                                    const QString& title) {
        notified_.append({body, conversationId, title});
    };
    startImStates(remote_, socket_, env_);
}

void ImStateFixture::TearDown() {
    // The container goes first, then settle() lets leftover work finish while it can still pass a
    // live cache; resetting the cache earlier would hand settleStates() a null pointer.
    container_.reset();
    settle();
    cache_.reset();
}

void ImStateFixture::settle() {
    settleStates(cache_.get(), kSettleRounds, kSettleWaitMs);
}

QDateTime ImStateFixture::baseTime() {
    return QDateTime(QDate(2024, 5, 1), QTime(8, 0), Qt::UTC);
}

QJsonObject ImStateFixture::messageEvent(qint64 id, qint64 conversationId, qint64 senderId,
                                         const QString& content, qint64 secondsAfterBase) {
    // Any sender other than kMe is named Bob, whatever its id.
    return QJsonObject{
        {"id", id},
        {"conversation_id", conversationId},
        {"sender_id", senderId},
        {"sender_name", senderId == kMe ? "Me" : "Bob"},
        {"type", 1},
        {"content", content},
        {"created_at", baseTime().addSecs(secondsAfterBase).toString(Qt::ISODateWithMs)}};
}

MessageModel ImStateFixture::serverMessage(qint64 id, qint64 conversationId, qint64 senderId,
                                           const QString& content, qint64 secondsAfterBase) {
    MessageModel m;
    m.id = id;
    m.conversationId = conversationId;
    m.senderId = senderId;
    m.content = content;
    m.createdAt = baseTime().addSecs(secondsAfterBase);
    return m;
}

ConversationModel ImStateFixture::conversation(qint64 id, int type, const QString& name, int unread,
                                               std::optional<qint64> previewSecondsAfterBase) {
    ConversationModel c;
    c.id = id;
    c.type = type;
    c.name = name;
    c.memberCount = type == conversation_type::kGroup ? 3 : 2;
    c.unreadCount = unread;
    // Without a preview time lastMsg stays at its default, which gives a conversation with no
    // preview filled in.
    if (previewSecondsAfterBase) {
        c.lastMsg = LastMessage{.content = QStringLiteral("before"),
                                .senderName = QStringLiteral("Bob"),
                                .createdAt = baseTime().addSecs(*previewSecondsAfterBase)};
    }
    return c;
}

}  // namespace app::testing
