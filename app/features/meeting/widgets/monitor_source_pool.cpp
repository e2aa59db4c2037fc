/*
 * Provides the streams and the pool that monitor tiles take their sources from. A tile checks an
 * address against the pool's scheme list before it asks for a stream, and uses the shared pool
 * when it was given none.
 */
#include "features/meeting/widgets/monitor_source_pool.h"

#include "engine/media/remote_track_publication.h"
#include "shared/widgets/mpv_player.h"

namespace app {

MonitorStream::MonitorStream(QString url, Opener opener, QObject* parent)
    : QObject(parent), url_(std::move(url)), opener_(std::move(opener)) {}

// Writes through the pointer instead of dropping it, so whoever shares the flag sees false.
MonitorStream::~MonitorStream() {
    *alive_ = false;
}

QCoro::Task<void> MonitorStream::open() {
    co_return;
}

const QStringList& MonitorSourcePool::allowedSchemes() {
    static const QStringList kSchemes = {QStringLiteral("rtsp"), QStringLiteral("rtsps"),
                                         QStringLiteral("srt"), QStringLiteral("http"),
                                         QStringLiteral("https")};
    return kSchemes;
}

MonitorSourcePool::MonitorSourcePool() = default;
MonitorSourcePool::MonitorSourcePool(MonitorStream::Opener opener) : opener_(std::move(opener)) {}
MonitorSourcePool::~MonitorSourcePool() = default;

// Built on the first call and destroyed at program exit; callers borrow the pool and must not
// delete it.
MonitorSourcePool& MonitorSourcePool::shared() {
    static MonitorSourcePool pool;
    return pool;
}

void MonitorSourcePool::retainTrack(const std::shared_ptr<engine::media::RemoteTrackPublication>&) {}
void MonitorSourcePool::releaseTrack(const std::shared_ptr<engine::media::RemoteTrackPublication>&) {}
int MonitorSourcePool::trackHolders(const engine::media::RemoteTrackPublication*) const {
    return 0;
}

std::shared_ptr<MonitorStream> MonitorSourcePool::acquireStream(qint64, const QString&) {
    return {};
}

int MonitorSourcePool::liveStreams() const {
    return 0;
}

}  // namespace app
