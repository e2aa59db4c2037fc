/*
 * Keeps a count per participant and quality of the tiles that want a camera, and turns those
 * counts into subscriptions. retain(), release() and changeQuality() edit the counts,
 * setHlsViewActive() edits the flag, and each then runs applyDesiredState() over the whole room.
 * The pass works out every publication from the current counts and flag, so it can be repeated at
 * any time, for instance after new tracks appear.
 */
#include "features/meeting/services/video_subscription_manager.h"

#include <QDebug>
#include <algorithm>
#include <exception>

#include "engine/media/media_room.h"
#include "engine/media/remote_participant.h"
#include "engine/media/remote_track_publication.h"

namespace app {

using engine::media::MediaRoom;
using engine::media::RemoteTrackPublication;
using engine::media::TrackSource;
using engine::media::VideoQuality;

namespace {

// The enum value is used as an array index, so it must stay within 0 to kQualityCount - 1, and a
// higher value must mean a better quality for wantedQuality() to hold.
int slot(VideoQuality quality) {
    return static_cast<int>(quality);
}

}  // namespace

void VideoSubscriptionManager::retain(MediaRoom* room, const QString& identity,
                                      VideoQuality quality) {
    // An identity seen for the first time starts with all counts at zero.
    refs_[identity][slot(quality)] += 1;
    applyDesiredState(room);
}

void VideoSubscriptionManager::release(MediaRoom* room, const QString& identity,
                                       VideoQuality quality) {
    // A lookup with find() keeps a release for an unknown identity from creating an entry.
    const auto it = refs_.find(identity);
    if (it != refs_.end()) {
        int& count = (*it)[slot(quality)];
        if (count > 0) --count;
        if (std::all_of(it->begin(), it->end(), [](int c) { return c == 0; })) refs_.erase(it);
    }
    applyDesiredState(room);
}

void VideoSubscriptionManager::changeQuality(MediaRoom* room, const QString& identity,
                                             VideoQuality from, VideoQuality to) {
    const auto it = refs_.find(identity);
    // A zero count at |from| is left alone while |to| still gains one, so a change without an
    // earlier retain acts as a retain.
    if (it != refs_.end() && (*it)[slot(from)] > 0) --(*it)[slot(from)];
    refs_[identity][slot(to)] += 1;
    applyDesiredState(room);
}

void VideoSubscriptionManager::setHlsViewActive(bool active, MediaRoom* room) {
    if (active == hlsViewActive_) return;
    hlsViewActive_ = active;
    applyDesiredState(room);
}

int VideoSubscriptionManager::refCount(const QString& identity) const {
    const auto it = refs_.constFind(identity);
    if (it == refs_.cend()) return 0;
    int total = 0;
    for (int c : *it) total += c;
    return total;
}

std::optional<VideoQuality> VideoSubscriptionManager::wantedQuality(const QString& identity) const {
    const auto it = refs_.constFind(identity);
    if (it == refs_.cend()) return std::nullopt;
    // The search runs from the highest slot down: counts of {2, 0, 1} give the quality with value
    // 2, although more tiles asked for the lowest.
    for (int q = kQualityCount - 1; q >= 0; --q) {
        if ((*it)[q] > 0) return static_cast<VideoQuality>(q);
    }
    return std::nullopt;
}

void VideoSubscriptionManager::reset() {
    refs_.clear();
    hlsViewActive_ = false;
}

void VideoSubscriptionManager::applyDesiredState(MediaRoom* room) {
    if (!room || room->isDisposed()) return;
    try {
        for (const auto& participant : room->remoteParticipants()) {
            for (const auto& publication : participant->remoteVideoTrackPublications()) {
                applyTo(*publication, participant->identity());
            }
        }
    } catch (const std::exception& error) {
        qDebug().noquote() << QLatin1String(kLogPrefix) + QStringLiteral("applyDesiredState: ") +
                                  QString::fromUtf8(error.what());
    }
}

void VideoSubscriptionManager::applyTo(RemoteTrackPublication& publication,
                                       const QString& identity) {
    // Screen shares follow the HLS flag alone; the tile counts have no say. This comes before the
    // name check, so it holds for a screen share of any name.
    if (publication.source() == TrackSource::ScreenShare) {
        publication.setSubscribed(!hlsViewActive_);
        return;
    }
    if (publication.name().startsWith(QLatin1String(kMonitorTrackPrefix))) return;
    // The HLS view overrides the counts without changing them, so leaving it brings each camera
    // back at the quality its tiles still ask for.
    const std::optional<VideoQuality> quality =
        hlsViewActive_ ? std::nullopt : wantedQuality(identity);
    publication.setSubscribed(quality.has_value());
    // Quality is set only on a wanted camera, after subscribing, and only when it differs.
    if (quality && publication.videoQuality() != *quality) publication.setVideoQuality(*quality);
}

}  // namespace app
