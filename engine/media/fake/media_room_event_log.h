#pragma once

#include <QObject>
#include <QStringList>
#include <chrono>

namespace engine::media {

class MediaRoom;

// Writes every event of a room as one line of text, for tests to compare in order:
//   "connection:connected", "participantConnected:bob", "trackPublished:bob:camera",
//   "trackSubscribed:bob:camera", "trackUnsubscribed:bob:camera", "trackUnpublished:bob:camera",
//   "trackSubscriptionFailed:bob:<sid>:<reason>", "trackMuted:bob:camera", "trackUnmuted:bob:camera",
//   "localTrackPublished:camera", "localTrackUnpublished:camera", "activeSpeakers:bob,alice",
//   "data:bob:<topic>:<payload>", "reconnecting", "reconnected", "disconnected:<reason>",
//   "participantDisconnected:bob". Track names are the publications' names.
class MediaRoomEventLog : public QObject {
    Q_OBJECT
public:
    explicit MediaRoomEventLog(MediaRoom* room, QObject* parent = nullptr);

    QStringList events() const { return events_; }
    // The events that begin with the prefix, in order.
    QStringList matching(const QString& prefix) const;
    bool contains(const QString& event) const { return events_.contains(event); }
    void clear() { events_.clear(); }
    // Spins the event loop until the event was logged (or the time passed).
    bool waitFor(const QString& event, std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;

private:
    void add(QString event) { events_.append(std::move(event)); }

    QStringList events_;
};

}  // namespace engine::media
