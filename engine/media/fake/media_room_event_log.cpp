/*
 * Turns a room's signals into lines of text and lets a test search them or wait for one. The
 * constructor connects a handler to each signal it records, and each handler appends a line to
 * events_, so the list keeps the order in which the handlers ran. The queries only read that list;
 * waitFor() also runs the event loop, which lets further handlers add to it.
 */
#include "engine/media/fake/media_room_event_log.h"

#include "engine/media/media_room.h"
#include "engine/media/media_track.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

namespace engine::media {

// Only what the room emits from here on is logged. With this as the context object, the
// connections end when either the log or the room is destroyed, so no handler runs on a dead log.
MediaRoomEventLog::MediaRoomEventLog(MediaRoom* room, QObject* parent) : QObject(parent) {
    using Pub = std::shared_ptr<RemoteTrackPublication>;
    using Who = std::shared_ptr<RemoteParticipant>;
    QObject::connect(room, &MediaRoom::connectionStateChanged, this,
                     [this](ConnectionState s) { add(QStringLiteral("connection:") + connectionStateName(s)); });
    QObject::connect(room, &MediaRoom::participantConnected, this,
                     [this](const Who& p) { add(QStringLiteral("participantConnected:") + p->identity()); });
    QObject::connect(room, &MediaRoom::participantDisconnected, this,
                     [this](const Who& p) { add(QStringLiteral("participantDisconnected:") + p->identity()); });
    QObject::connect(room, &MediaRoom::trackPublished, this, [this](const Pub& pub, const Who& p) {
        // The two-argument arg() fills both places in one pass, so an identity that itself
        // contains "%2" is not replaced again.
        add(QStringLiteral("trackPublished:%1:%2").arg(p->identity(), pub->name()));
    });
    QObject::connect(room, &MediaRoom::trackUnpublished, this, [this](const Pub& pub, const Who& p) {
        add(QStringLiteral("trackUnpublished:%1:%2").arg(p->identity(), pub->name()));
    });
    QObject::connect(room, &MediaRoom::trackSubscribed, this,
                     [this](const std::shared_ptr<MediaTrack>&, const Pub& pub, const Who& p) {
                         add(QStringLiteral("trackSubscribed:%1:%2").arg(p->identity(), pub->name()));
                     });
    QObject::connect(room, &MediaRoom::trackUnsubscribed, this,
                     [this](const std::shared_ptr<MediaTrack>&, const Pub& pub, const Who& p) {
                         add(QStringLiteral("trackUnsubscribed:%1:%2").arg(p->identity(), pub->name()));
                     });
    QObject::connect(room, &MediaRoom::trackSubscriptionFailed, this,
                     [this](const Who& p, const QString& sid, const QString& reason) {
                         // The signal brings no publication, so the line holds the sid instead of
                         // a track name. Without a participant the identity stays empty, as in
                         // "trackSubscriptionFailed::<sid>:<reason>".
                         add(QStringLiteral("trackSubscriptionFailed:%1:%2:%3").arg(p ? p->identity() : QString(), sid, reason));
                     });
    QObject::connect(room, &MediaRoom::trackMuteChanged, this,
                     [this](const std::shared_ptr<TrackPublication>& pub, const std::shared_ptr<Participant>& p,
                            bool muted) {
                         // One signal yields two kinds of line, chosen by the flag. The identity
                         // is the only hint whether the track is local or remote.
                         add(QStringLiteral("%1:%2:%3")
                                 .arg(muted ? QStringLiteral("trackMuted") : QStringLiteral("trackUnmuted"),
                                      p->identity(), pub->name()));
                     });
    QObject::connect(room, &MediaRoom::localTrackPublished, this, [this](const std::shared_ptr<LocalTrackPublication>& pub) {
        add(QStringLiteral("localTrackPublished:") + pub->name());
    });
    QObject::connect(room, &MediaRoom::localTrackUnpublished, this,
                     [this](const std::shared_ptr<LocalTrackPublication>& pub) {
                         add(QStringLiteral("localTrackUnpublished:") + pub->name());
                     });
    QObject::connect(room, &MediaRoom::activeSpeakersChanged, this,
                     [this](const QList<std::shared_ptr<Participant>>& speakers) {
                         QStringList ids;
                         // Speakers keep the order of the signal, so the same people in another
                         // order give a different line; an empty list gives "activeSpeakers:".
                         for (const auto& s : speakers) ids.append(s->identity());
                         add(QStringLiteral("activeSpeakers:") + ids.join(QLatin1Char(',')));
                     });
    QObject::connect(room, &MediaRoom::dataReceived, this,
                     [this](const QByteArray& payload, const QString& topic, const Who&, const QString& sender, bool) {
                         // The sender comes from the string, not from the participant, which is
                         // ignored. Bytes that are not valid UTF-8 become replacement characters,
                         // so such payloads cannot be compared exactly.
                         add(QStringLiteral("data:%1:%2:%3").arg(sender, topic, QString::fromUtf8(payload)));
                     });
    QObject::connect(room, &MediaRoom::reconnecting, this, [this] { add(QStringLiteral("reconnecting")); });
    QObject::connect(room, &MediaRoom::reconnected, this, [this] { add(QStringLiteral("reconnected")); });
    QObject::connect(room, &MediaRoom::disconnected, this, [this](DisconnectReason reason) {
        add(QStringLiteral("disconnected:") + disconnectReasonName(reason));
    });
}

QStringList MediaRoomEventLog::matching(const QString& prefix) const {
    QStringList out;
    for (const auto& e : events_) {
        if (e.startsWith(prefix)) out.append(e);
    }
    return out;
}

// The whole line must match, not a prefix. A line logged before the call counts too, so call
// clear() first to wait for a repeat.
bool MediaRoomEventLog::waitFor(const QString& event, std::chrono::milliseconds timeout) const {
    QElapsedTimer timer;
    timer.start();
    while (!events_.contains(event)) {
        // The limit is tested between rounds, so a slow handler can overrun it. Even a zero
        // timeout usually gets one round, as elapsed time must exceed it.
        if (timer.elapsed() > timeout.count()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        // Keeps the loop from using a full core while no events arrive.
        QThread::msleep(1);
    }
    return true;
}

}  // namespace engine::media
