#include "features/meeting/widgets/camera_sources/monitor_source_pool.h"

#include <QDebug>

#include "engine/media/remote_track_publication.h"
#include "shared/widgets/mpv_player.h"

namespace app {

MonitorStream::MonitorStream(QString url, Opener opener, QObject* parent)
    : QObject(parent), url_(std::move(url)), opener_(std::move(opener)) {
    open();
}

MonitorStream::~MonitorStream() {
    // An open still running finds the stream gone.
    *alive_ = false;
}

QCoro::Task<void> MonitorStream::open() {
    const std::shared_ptr<bool> alive = alive_;
    player_ = std::make_unique<MpvPlayer>(MonitorSourcePool::allowedSchemes());
    // A camera's sound plays only when someone asks for it: on loudspeakers the meeting's echo
    // canceller never hears it, so it would reach everyone through the microphone.
    player_->setMuted(true);
    const bool ok = co_await opener_(*player_, url_);
    if (!*alive) co_return;
    if (ok) {
        state_ = State::Playing;
    } else {
        state_ = State::Failed;
        player_.reset();
    }
    emit stateChanged(state_);
}

const QStringList& MonitorSourcePool::allowedSchemes() {
    static const QStringList kSchemes = {QStringLiteral("rtsp"), QStringLiteral("rtsps"),
                                         QStringLiteral("srt"), QStringLiteral("http"),
                                         QStringLiteral("https")};
    return kSchemes;
}

MonitorSourcePool::MonitorSourcePool() : MonitorSourcePool(MonitorStream::Opener{}) {}

MonitorSourcePool::MonitorSourcePool(MonitorStream::Opener opener) : opener_(std::move(opener)) {
    if (!opener_)
        opener_ = [](MpvPlayer& player, QString url) { return player.open(std::move(url)); };
}

MonitorSourcePool::~MonitorSourcePool() = default;

MonitorSourcePool& MonitorSourcePool::shared() {
    static MonitorSourcePool pool;
    return pool;
}

void MonitorSourcePool::retainTrack(
    const std::shared_ptr<engine::media::RemoteTrackPublication>& publication) {
    if (!publication) return;
    // Forget the counts of publications that are gone with their room (before taking an entry:
    // erasing moves the others).
    for (auto it = tracks_.begin(); it != tracks_.end();)
        it = it->publication.expired() ? tracks_.erase(it) : std::next(it);
    TrackEntry& entry = tracks_[publication.get()];
    // A gone publication whose address was reused starts a new count.
    if (entry.publication.lock() != publication) entry = TrackEntry{publication, 0};
    if (++entry.count == 1) publication->setSubscribed(true);
}

void MonitorSourcePool::releaseTrack(
    const std::shared_ptr<engine::media::RemoteTrackPublication>& publication) {
    if (!publication) return;
    const auto it = tracks_.find(publication.get());
    if (it == tracks_.end() || it->publication.lock() != publication) return;
    if (--it->count > 0) return;
    tracks_.erase(it);
    try {
        publication->setSubscribed(false);
    } catch (const std::exception& error) {
        // The room may be gone already; nothing is left to undo.
        qDebug().noquote() << QStringLiteral("[MeetingRoom] monitor unsubscribe failed: ") +
                                  QString::fromUtf8(error.what());
    }
}

int MonitorSourcePool::trackHolders(const engine::media::RemoteTrackPublication* publication) const {
    const auto it = tracks_.constFind(publication);
    if (it == tracks_.constEnd() || it->publication.expired()) return 0;
    return it->count;
}

std::shared_ptr<MonitorStream> MonitorSourcePool::acquireStream(qint64 channelId,
                                                                const QString& url) {
    if (!MpvPlayer::isAllowedSource(url, allowedSchemes())) return {};
    const QString key = QString::number(channelId) + QLatin1Char('\n') + url.trimmed();
    if (std::shared_ptr<MonitorStream> live = streams_.value(key).lock()) return live;
    // Forget the streams whose last holder went.
    for (auto it = streams_.begin(); it != streams_.end();)
        it = it->expired() ? streams_.erase(it) : std::next(it);
    // Deleted later: the last holder may let go while the stream is signalling.
    std::shared_ptr<MonitorStream> stream(new MonitorStream(url.trimmed(), opener_),
                                          [](MonitorStream* s) { s->deleteLater(); });
    streams_.insert(key, stream);
    return stream;
}

int MonitorSourcePool::liveStreams() const {
    int live = 0;
    for (const auto& stream : streams_)
        if (!stream.expired()) ++live;
    return live;
}

}  // namespace app
