#include "engine/media/livekit/livekit_media_engine.h"
#include "engine/media/media_room.h"
#include "tests/integration/media_livekit/scripted_signal_server.h"
#include "tests/support/await.h"

#include <gtest/gtest.h>
#include <QEventLoop>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QStringList>
#include <QTimer>

using namespace engine::media;
using testing_support::waitUntil;

namespace {

// A server's subscriber offer of its data channel, as a media server sends it before any track;
// its ICE credentials name the ICE session (new ones restart it).
QString subscriberOffer(const QString& ufrag, const QString& pwd) {
    return QStringList{
               QStringLiteral("v=0"),
               QStringLiteral("o=- 7264510378122467133 2 IN IP4 127.0.0.1"),
               QStringLiteral("s=-"),
               QStringLiteral("t=0 0"),
               QStringLiteral("a=group:BUNDLE 0"),
               QStringLiteral("a=msid-semantic: WMS"),
               QStringLiteral("m=application 9 UDP/DTLS/SCTP webrtc-datachannel"),
               QStringLiteral("c=IN IP4 0.0.0.0"),
               QStringLiteral("a=ice-ufrag:") + ufrag,
               QStringLiteral("a=ice-pwd:") + pwd,
               QStringLiteral("a=ice-options:trickle"),
               QStringLiteral("a=fingerprint:sha-256 "
                              "6B:8B:5D:EA:59:04:20:23:29:C8:87:1C:CC:87:32:BE:DD:8C:66:A5:8E:50:55:EA:8C:D3:B6:5F:09:5E:D6:BC"),
               QStringLiteral("a=setup:actpass"),
               QStringLiteral("a=mid:0"),
               QStringLiteral("a=sctp-port:5000"),
               QStringLiteral("a=max-message-size:262144"),
               QString(),
           }
        .join(QStringLiteral("\r\n"));
}

// What names a candidate in an SDP line and in a trickled one alike: foundation to type.
QString candidateKey(QString candidate) {
    if (candidate.startsWith(QLatin1String("a="))) candidate.remove(0, 2);
    return candidate.section(QLatin1Char(' '), 0, 7);
}

QSet<QString> candidatesOf(const std::string& sdp) {
    QSet<QString> keys;
    for (const QString& line : QString::fromStdString(sdp).split(QStringLiteral("\r\n"))) {
        if (line.startsWith(QLatin1String("a=candidate:"))) keys.insert(candidateKey(line));
    }
    return keys;
}

}  // namespace

// The client's subscriber answers carry its candidates, so a full ICE server never meets one of
// them first in a connectivity check; those gathered later still trickle, and none goes twice.
// Each offer goes after the previous one was answered: the first, one that restarts ICE, and one
// that only renegotiates.
TEST(LiveKitSubscriberAnswerTest, AnswersCarryTheClientsCandidatesAndOnlyLaterOnesTrickle) {
    struct Case {
        const char* name;
        const char* ufrag;
        const char* pwd;
    };
    const Case cases[] = {
        {"the first offer", "srvA", "serverpasswordnumberone0"},
        {"an offer that restarts ICE", "srvB", "serverpasswordnumbertwo0"},
        {"an offer in the same ICE session", "srvB", "serverpasswordnumbertwo0"},
    };
    ScriptedSignalServer server(joinAsMe());
    LiveKitMediaEngine engine(scriptedClientOptions());
    auto room = engine.createRoom();
    bool ended = false;
    [[maybe_unused]] auto connecting = connectUntilCancelled(room, server.url(), &ended);
    ASSERT_TRUE(waitUntil([&] { return server.hasPeer(); }));

    qsizetype answered = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        livekit::SignalResponse offer;
        offer.mutable_offer()->set_type("offer");
        offer.mutable_offer()->set_sdp(subscriberOffer(QLatin1String(c.ufrag), QLatin1String(c.pwd)).toStdString());
        server.send(offer);
        std::string answer;
        ASSERT_TRUE(waitUntil([&] {
            qsizetype seen = 0;
            for (const auto& r : server.requests()) {
                if (r.has_answer() && ++seen > answered) answer = r.answer().sdp();
            }
            return !answer.empty();
        }));
        ++answered;
        const QSet<QString> described = candidatesOf(answer);
        EXPECT_FALSE(described.isEmpty()) << "an answer without candidates:\n" << answer;
        bool loopback = false;
        for (const QString& key : described) loopback = loopback || key.contains(QLatin1String(" 127.0.0.1 "));
        EXPECT_TRUE(loopback) << answer;
        // Later candidates (TCP ones come a step after UDP) have their time to trickle before
        // the next offer; an ICE restart would end their gathering.
        QEventLoop settle;
        QTimer::singleShot(std::chrono::milliseconds(500), &settle, &QEventLoop::quit);
        settle.exec();
    }

    // In each ICE session of the client, what its answers carried and what trickled after them
    // hold every kind it gathers, and nothing an answer carried trickles after it.
    QHash<QString, QSet<QString>> described;  // by the client's ufrag
    QHash<QString, QSet<QString>> sent;
    QStringList twice;
    for (const auto& r : server.requests()) {
        if (r.has_answer()) {
            const QString sdp = QString::fromStdString(r.answer().sdp());
            const QString ufrag = sdp.section(QLatin1String("a=ice-ufrag:"), 1).section(QLatin1String("\r\n"), 0, 0);
            described[ufrag] += candidatesOf(r.answer().sdp());
            sent[ufrag] += candidatesOf(r.answer().sdp());
        }
        if (!r.has_trickle() || r.trickle().target() != livekit::SUBSCRIBER) continue;
        const QString candidate = QJsonDocument::fromJson(QByteArray::fromStdString(r.trickle().candidateinit()))
                                      .object()
                                      .value(QLatin1String("candidate"))
                                      .toString();
        const QString ufrag = candidate.section(QLatin1String(" ufrag "), 1).section(QLatin1Char(' '), 0, 0);
        if (described.value(ufrag).contains(candidateKey(candidate))) twice.append(candidate);
        sent[ufrag].insert(candidateKey(candidate));
    }
    EXPECT_TRUE(twice.isEmpty()) << "trickled after an answer carried them: " << twice.join(u'\n').toStdString();
    EXPECT_EQ(described.size(), 2) << "one ICE session before the restart, one after";
    for (auto it = sent.cbegin(); it != sent.cend(); ++it) {
        SCOPED_TRACE(it.key().toStdString());
        for (const char* protocol : {" udp ", " tcp "}) {
            bool found = false;
            for (const QString& key : it.value()) found = found || key.contains(QLatin1String(protocol));
            EXPECT_TRUE(found) << "no" << protocol << "candidate reached the server";
        }
    }

    room->dispose();
    EXPECT_TRUE(waitUntil([&] { return ended; }));
}
