#pragma once

#include <QCoroTask>
#include <QHash>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>

namespace engine::media {
class MediaRoom;
class RemoteTrackPublication;
}  // namespace engine::media

namespace app {

class MpvPlayer;

// One network camera source played by libmpv, opened once and shared by every tile that shows
// it; it stops when the last tile lets it go.
class MonitorStream : public QObject {
    Q_OBJECT
public:
    enum class State { Opening, Playing, Failed };
    using Opener = std::function<QCoro::Task<bool>(MpvPlayer& player, QString url)>;

    MonitorStream(QString url, Opener opener, QObject* parent = nullptr);
    ~MonitorStream() override;

    QString url() const { return url_; }
    State state() const { return state_; }
    // Null once the stream failed (the player is released).
    MpvPlayer* player() const { return player_.get(); }

signals:
    void stateChanged(app::MonitorStream::State state);

private:
    QCoro::Task<void> open();

    QString url_;
    Opener opener_;
    std::unique_ptr<MpvPlayer> player_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    State state_ = State::Opening;
};

// Counted owner of what camera-source tiles share: a remote capture-device track stays subscribed
// while any tile holds it, and a network source's stream plays while any tile holds it.
class MonitorSourcePool {
public:
    // The schemes a network source may use.
    static const QStringList& allowedSchemes();

    MonitorSourcePool();
    explicit MonitorSourcePool(MonitorStream::Opener opener);
    ~MonitorSourcePool();

    static MonitorSourcePool& shared();

    // Count + 1; the first holder subscribes.
    void retainTrack(const std::shared_ptr<engine::media::RemoteTrackPublication>& publication);
    // Count - 1; the last holder unsubscribes (errors ignored).
    void releaseTrack(const std::shared_ptr<engine::media::RemoteTrackPublication>& publication);
    int trackHolders(const engine::media::RemoteTrackPublication* publication) const;

    // The stream of that source and address, made and opened by the first holder. Empty for an
    // address outside the allowed schemes.
    std::shared_ptr<MonitorStream> acquireStream(qint64 channelId, const QString& url);
    int liveStreams() const;

private:
    struct TrackEntry {
        std::weak_ptr<engine::media::RemoteTrackPublication> publication;
        int count = 0;
    };
    MonitorStream::Opener opener_;
    QHash<const engine::media::RemoteTrackPublication*, TrackEntry> tracks_;
    QHash<QString, std::weak_ptr<MonitorStream>> streams_;
};

}  // namespace app
