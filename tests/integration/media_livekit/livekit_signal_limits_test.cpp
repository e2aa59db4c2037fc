#include "engine/media/fake/media_room_event_log.h"
#include "engine/media/livekit/livekit_media_engine.h"
#include "engine/media/livekit/signal_client.h"
#include "engine/media/media_error.h"
#include "engine/media/media_room.h"
#include "engine/media/remote_track_publication.h"
#include "tests/integration/media_livekit/scripted_signal_server.h"
#include "tests/support/await.h"

#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <gtest/gtest.h>
#include <memory>

using namespace engine::media;
using testing_support::await;
using testing_support::waitUntil;

namespace {

constexpr quint64 kMiB = 1ull << 20;

void addTrack(livekit::ParticipantInfo* participant, const char* sid, const char* name, int type) {
    auto* track = participant->add_tracks();
    track->set_sid(sid);
    track->set_name(name);
    track->set_type(static_cast<livekit::TrackType>(type));
}

// A media server that takes connections and answers slowly: the signal upgrade is refused or
// left unanswered, the validate address is left unanswered. Keeps each request's path.
class SlowMediaServer : public QObject {
public:
    explicit SlowMediaServer(bool refuseUpgrade) {
        server_.listen(QHostAddress::LocalHost);
        QObject::connect(&server_, &QTcpServer::newConnection, this, [this, refuseUpgrade] {
            while (QTcpSocket* socket = server_.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, refuseUpgrade] {
                    // The request line of each connection is kept; the rest is read and left.
                    if (socket->property("asked").toBool()) {
                        socket->readAll();
                        return;
                    }
                    if (!socket->canReadLine()) return;
                    socket->setProperty("asked", true);
                    const QByteArray line = socket->readLine();
                    const QByteArray path = line.split(' ').value(1).split('?').value(0);
                    paths.append(QString::fromLatin1(path));
                    socket->readAll();
                    if (refuseUpgrade && path == "/rtc") {
                        socket->write("HTTP/1.1 401 Unauthorized\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
                        socket->disconnectFromHost();
                    }
                });
            }
        });
    }
    QString url() const { return QStringLiteral("ws://127.0.0.1:%1").arg(server_.serverPort()); }
    QStringList paths;

private:
    QTcpServer server_;
};

QCoro::Task<void> connectUntilEnded(SignalClient& client, QString url, bool* ended) {
    try {
        co_await client.connect(url, QStringLiteral("token"), {}, std::chrono::seconds(10));
    } catch (const MediaError&) {
    }
    *ended = true;
}

}  // namespace

// A connect called off (the room left while it reconnects) ends at once, whether it waits for the
// server's upgrade or for the server's word on why the upgrade was refused, and asks nothing more.
TEST(LiveKitSignalLimitsTest, ACancelledConnectEndsAtOnceAndAsksNothingMore) {
    struct Case {
        const char* name;
        bool refuseUpgrade;
        const char* cancelAfter;  // the request the server holds when the connect is called off
    };
    const Case cases[] = {
        {"waiting for the upgrade", false, "/rtc"},
        {"waiting for the validate address", true, "/rtc/validate"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SlowMediaServer server(c.refuseUpgrade);
        SignalClient client;
        bool ended = false;
        [[maybe_unused]] auto connecting = connectUntilEnded(client, server.url(), &ended);
        ASSERT_TRUE(waitUntil([&] { return server.paths.contains(QLatin1String(c.cancelAfter)); },
                              std::chrono::seconds(5)))
            << server.paths.join(' ').toStdString();
        const QStringList asked = server.paths;
        QElapsedTimer took;
        took.start();
        client.cancel(QStringLiteral("connect cancelled"));
        EXPECT_TRUE(waitUntil([&] { return ended; }, std::chrono::seconds(8)));
        EXPECT_LT(took.elapsed(), 1000) << "the connect waited on the server after it was called off";
        QTest::qWait(200);
        EXPECT_EQ(server.paths, asked) << "asked the server more after the connect was called off";
    }
}

// A server that sends more than any real one would is cut off before the client holds it all.
TEST(LiveKitSignalLimitsTest, AnOversizedMessageClosesTheConnectionWithoutBeingTaken) {
    struct Case {
        const char* name;
        quint64 size;
        quint64 frameSize;
        bool taken;
    };
    const Case cases[] = {
        {"a large participant update within the limits", 4 * kMiB, kMiB, true},
        {"one frame over the frame limit", 16 * kMiB + 1024, 32 * kMiB, false},
        {"a message over the message limit in small frames", 64 * kMiB + 1024, kMiB, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedSignalServer server(joinAsMe());
        SignalClient client;
        int messages = 0;
        QString lost;
        QObject::connect(
            &client, &SignalClient::message, &client,
            [&](const std::shared_ptr<const livekit::SignalResponse>&) { ++messages; });
        QObject::connect(&client, &SignalClient::connectionLost, &client,
                         [&](const QString& reason) { lost = reason; });
        const auto first = await(
            client.connect(server.url(), QStringLiteral("token"), {}, std::chrono::seconds(10)));
        ASSERT_TRUE(first.has_join());
        client.releaseMessages();

        livekit::SignalResponse big;
        auto* participant = big.mutable_update()->add_participants();
        participant->set_sid("PA_big");
        participant->set_identity("big");
        participant->set_metadata(std::string(c.size, 'x'));
        server.send(big, c.frameSize);
        if (c.taken) {
            EXPECT_TRUE(waitUntil([&] { return messages == 1; }, std::chrono::seconds(20)));
            EXPECT_TRUE(client.isOpen());
            EXPECT_TRUE(lost.isEmpty()) << lost.toStdString();
        } else {
            EXPECT_TRUE(waitUntil([&] { return !lost.isEmpty(); }, std::chrono::seconds(20)))
                << "the connection stayed open";
            EXPECT_EQ(messages, 0);
            EXPECT_FALSE(client.isOpen());
        }
    }
}

// Tracks of a type the client cannot play (data tracks, or a kind newer than the client) are left
// out, in the join response as in later updates; the known ones around them stay.
TEST(LiveKitSignalLimitsTest, TracksOfAnUnknownTypeAreIgnored) {
    livekit::JoinResponse join = joinAsMe();
    auto* carol = join.add_other_participants();
    carol->set_sid("PA_carol");
    carol->set_identity("carol");
    carol->set_version(1);
    addTrack(carol, "TR_mic", "mic", livekit::AUDIO);
    addTrack(carol, "TR_cam", "camera", livekit::VIDEO);
    addTrack(carol, "TR_data", "data", livekit::DATA);
    addTrack(carol, "TR_holo", "hologram", 9);
    ScriptedSignalServer server(join);

    LiveKitMediaEngine engine(scriptedClientOptions());
    auto room = engine.createRoom();
    MediaRoomEventLog log(room.get());
    // The fixture offers no media connection: the room stays joining while the messages are read.
    bool ended = false;
    [[maybe_unused]] auto connecting = connectUntilCancelled(room, server.url(), &ended);
    ASSERT_TRUE(
        waitUntil([&] { return room->remoteParticipant(QStringLiteral("carol")) != nullptr; }));

    livekit::SignalResponse update;
    auto* later = update.mutable_update()->add_participants();
    *later = *carol;
    later->set_version(2);
    addTrack(later, "TR_screen", "screen", livekit::VIDEO);
    addTrack(later, "TR_other", "other", 12);
    server.send(update);
    EXPECT_TRUE(log.waitFor(QStringLiteral("trackPublished:carol:screen")));

    QMap<QString, TrackKind> kinds;
    for (const auto& pub :
         room->remoteParticipant(QStringLiteral("carol"))->remoteTrackPublications())
        kinds.insert(pub->name(), pub->kind());
    const QMap<QString, TrackKind> expected{
        {QStringLiteral("mic"), TrackKind::Audio},
        {QStringLiteral("camera"), TrackKind::Video},
        {QStringLiteral("screen"), TrackKind::Video},
    };
    EXPECT_EQ(kinds, expected) << QStringList(kinds.keys()).join(u',').toStdString();
    EXPECT_FALSE(log.contains(QStringLiteral("trackPublished:carol:other")));

    room->dispose();
    EXPECT_TRUE(waitUntil([&] { return ended; }));
}
