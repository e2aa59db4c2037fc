// Prepares the profile of the start-up benchmark's kept-session case, in the profile that HOME and
// the XDG variables name and in the credential store of the current D-Bus session:
//   startup_seed_session --server HOST:PORT --user NAME [--messages N] < password
// signs in against the server, keeps the session the way the application does (server address in
// the preferences, tokens in the credential store), and fills the message cache with N messages
// spread over the account's conversations. Exits non-zero with a message on stderr on any failure.
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QCoroNetworkReply>
#include <QCoroTask>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTextStream>
#include <chrono>
#include <cstdio>
#include <memory>
#include <stdexcept>

#include "core/storage/server_config.h"
#include "core/storage/token_storage.h"
#include "engine/storage/keychain_credential_store.h"
#include "engine/storage/preference_store.h"
#include "features/im/services/chat_cache.h"

namespace {

// The application's names: they choose the profile folder and the credential store's service.
constexpr auto kApplicationName = "Tavrin";
constexpr auto kCredentialService = "Tavrin";
constexpr int kDefaultMessages = 100'000;
// Messages handed to the cache in one write: the default count of 100,000 goes in as 100 writes,
// and no more than this many are held in memory at a time.
constexpr int kWriteBatch = 1'000;
// Far above the ids of the test server, so that cached and fetched messages never collide.
constexpr qint64 kFirstMessageId = 1'000'000'000;
// One minute between neighbouring messages, so the default 100,000 reach back about 69 days.
constexpr qint64 kMessageSpacingMs = 60'000;
constexpr std::chrono::seconds kRequestTimeout{30};

struct Options {
    QString server;
    QString user;
    QString password;
    // 0 is allowed: the session is still kept, and no message is written.
    int messages = kDefaultMessages;
};

// The "data" of a reply envelope whose "code" is 0; throws with the server's message otherwise.
QCoro::Task<QJsonValue> call(QNetworkAccessManager& network, QNetworkRequest request, QByteArray body,
                             bool post) {
    // The request is this coroutine's own copy, so the caller's stays without the header.
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    QNetworkReply* reply = post ? network.post(request, body) : network.get(request);
    // Frees the reply on each way out, the throws included; the manager would otherwise hold it
    // until its own end.
    const std::unique_ptr<QNetworkReply> owned(reply);
    const bool done = co_await qCoro(reply).waitForFinished(kRequestTimeout);
    if (!done) throw std::runtime_error("request timed out: " + request.url().toString().toStdString());
    const QByteArray payload = reply->readAll();
    const QJsonObject envelope = QJsonDocument::fromJson(payload).object();
    // The body is read before the network error is judged, because a reply with an HTTP error
    // status can still carry an envelope, whose message says more. Only without one is the bare
    // network error reported.
    if (reply->error() != QNetworkReply::NoError && envelope.isEmpty())
        throw std::runtime_error(reply->errorString().toStdString());
    // A missing code counts as -1 and so as a refusal. A successful reply that is not a JSON
    // object ends here too, with nothing after the colon.
    if (envelope.value(QLatin1String("code")).toInt(-1) != 0)
        throw std::runtime_error("server refused: " +
                                 envelope.value(QLatin1String("message")).toString().toStdString());
    // An absent "data" comes back as an undefined value, which reads as empty strings, zeros and
    // empty arrays. The caller therefore checks each field it needs.
    co_return envelope.value(QLatin1String("data"));
}

// Spreads the messages over seven senders and derives id and name from the same remainder, so that
// a sender keeps one name: id 1,000,000,000 leaves 6, which gives sender 7 named "Sender 6".
app::MessageModel cachedMessage(qint64 id, qint64 conversationId, const QDateTime& at) {
    app::MessageModel message;
    message.id = id;
    message.conversationId = conversationId;
    message.senderId = 1 + id % 7;
    message.senderName = QStringLiteral("Sender %1").arg(id % 7);
    message.content = QStringLiteral("cached message %1 of conversation %2").arg(id).arg(conversationId);
    message.createdAt = at;
    return message;
}

// The options are taken by value, since the coroutine still reads them after it has been
// suspended. Each step throws on failure, and run() turns that into the exit code.
QCoro::Task<void> seed(Options options) {
    const QString prefsPath = engine::PreferenceStore::defaultFilePath();
    const std::shared_ptr<engine::PreferenceStore> prefs = co_await engine::PreferenceStore::open(prefsPath);
    const auto credentials = std::make_shared<engine::KeychainCredentialStore>(QLatin1String(kCredentialService));
    // Probed before the sign-in, so that without a usable store no session is opened on the
    // server.
    const bool keychain = co_await credentials->probe();
    if (!keychain)
        throw std::runtime_error("no usable credential store: " + credentials->lastError().toStdString());

    app::ServerConfig::init(prefs);
    // The host is stored before the base URL is read, so that both requests below go to the server
    // given.
    co_await app::ServerConfig::instance().setHost(options.server);
    const QString apiBase = app::ServerConfig::instance().apiBaseUrl();

    QNetworkAccessManager network;
    const QJsonObject login{{"username", options.user}, {"password", options.password}};
    const QByteArray loginBody = QJsonDocument(login).toJson(QJsonDocument::Compact);
    const QNetworkRequest loginRequest(QUrl(apiBase + QStringLiteral("/auth/login")));
    const QJsonValue signedIn = co_await call(network, loginRequest, loginBody, true);
    const QString access = signedIn[QLatin1String("access_token")].toString();
    const QString refresh = signedIn[QLatin1String("refresh_token")].toString();
    if (access.isEmpty()) throw std::runtime_error("the sign-in reply holds no access token");

    app::TokenStorage tokens(prefs, credentials);
    co_await tokens.load();
    co_await tokens.saveTokens(access, refresh);
    // Asked after the save: tokens that would not outlast this process are of no use to the
    // benchmark.
    if (!tokens.isPersistent()) throw std::runtime_error("the session could not be kept in the credential store");

    QNetworkRequest listRequest(QUrl(apiBase + QStringLiteral("/conversations")));
    listRequest.setRawHeader("Authorization", "Bearer " + access.toUtf8());
    const QJsonValue listed = co_await call(network, listRequest, {}, false);
    QList<qint64> conversations;
    for (const QJsonValue& item : listed.toArray()) conversations.append(item[QLatin1String("id")].toInteger());
    // The list must not be empty for the code below either, which takes a remainder by its size
    // and reads its first entry.
    if (conversations.isEmpty()) throw std::runtime_error("the account has no conversations");

    // The cache is the signed-in user's own: its file is named for the server and the user.
    const qint64 userId = signedIn[QLatin1String("user")][QLatin1String("id")].toInteger();
    // A missing user or id reads as 0 and is caught here, before a cache is opened under it.
    if (userId <= 0) throw std::runtime_error("the sign-in reply names no user");
    app::ChatCache cache(app::ChatCache::Settings{
        .host = [host = options.server] { return host; }, .userId = [userId] { return userId; }, .folder = {}});
    const QDateTime newest = QDateTime::currentDateTimeUtc();
    QList<app::MessageModel> batch;
    for (int i = 0; i < options.messages; ++i) {
        // Deals the messages out in turn, so that the conversations' shares differ by one at most.
        const qint64 conversation = conversations[i % conversations.size()];
        // Times rise with the ids: the first message is the oldest, and the last lies one minute
        // before now. The spacing is 64-bit because the product for the default count,
        // 6,000,000,000 ms, does not fit in 32 bits.
        const QDateTime at = newest.addMSecs(-kMessageSpacingMs * (options.messages - i));
        batch.append(cachedMessage(kFirstMessageId + i, conversation, at));
        // The second condition writes the rest that fills no whole batch: 2,500 messages go in as
        // 1,000, 1,000 and 500.
        if (batch.size() == kWriteBatch || i + 1 == options.messages) {
            co_await cache.upsertAll(batch);
            batch.clear();
        }
    }
    const qint64 firstHolds = co_await cache.countForConversation(conversations.first());
    cache.drain();
    co_await prefs->waitForPendingWrites();
    // The first conversation's share, rounded up because dealing starts with it: 100,000 messages
    // over 3 conversations give it 33,334.
    const qint64 expected = (options.messages + conversations.size() - 1) / conversations.size();
    // With 0 messages nothing was written, so what the cache already held is not judged.
    if (options.messages > 0 && firstHolds != expected)
        throw std::runtime_error("the message cache did not keep the messages written");
    std::printf("seeded %s: %lld conversations, %d cached messages in %s\n", qPrintable(options.user),
                static_cast<long long>(conversations.size()), options.messages, qPrintable(cache.databasePath()));
}

// Keeps exceptions from reaching main(): a failed seeding becomes exit code 1, while main() itself
// returns 2 for unusable input.
QCoro::Task<int> run(Options options) {
    try {
        co_await seed(std::move(options));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "startup_seed_session: %s\n", e.what());
        co_return 1;
    }
    co_return 0;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    // Set before seed() asks for the default preferences path.
    QCoreApplication::setApplicationName(QLatin1String(kApplicationName));
    QCoreApplication::setOrganizationName(QLatin1String(kApplicationName));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Signs in and fills the message cache; password on stdin."));
    parser.addHelpOption();
    const QCommandLineOption serverOption(QStringLiteral("server"), QStringLiteral("Server address HOST:PORT."),
                                          QStringLiteral("address"));
    const QCommandLineOption userOption(QStringLiteral("user"), QStringLiteral("Account name."),
                                        QStringLiteral("name"));
    const QCommandLineOption messagesOption(QStringLiteral("messages"), QStringLiteral("Messages to cache."),
                                            QStringLiteral("count"), QString::number(kDefaultMessages));
    parser.addOptions({serverOption, userOption, messagesOption});
    // Ends the process itself on --help or an unknown option.
    parser.process(application);

    Options options;
    options.server = parser.value(serverOption).trimmed();
    options.user = parser.value(userOption).trimmed();
    bool countOk = false;
    // Text that is no number, or one too large for an int, clears countOk and is refused below.
    options.messages = parser.value(messagesOption).toInt(&countOk);
    if (options.server.isEmpty() || options.user.isEmpty() || !countOk || options.messages < 0) {
        std::fprintf(stderr, "startup_seed_session: --server, --user and a count of 0 or more are needed\n");
        return 2;
    }
    // The password comes on stdin so that it shows in no process listing.
    QTextStream input(stdin);
    // Only the first line is read, without its line end. Unlike the server and the user it is not
    // trimmed, as spaces may belong to a password.
    options.password = input.readLine();
    if (options.password.isEmpty()) {
        std::fprintf(stderr, "startup_seed_session: no password on stdin\n");
        return 2;
    }
    // Runs an event loop until the coroutine ends, which the network replies need, so exec() is
    // not called.
    return QCoro::waitFor(run(std::move(options)));
}
