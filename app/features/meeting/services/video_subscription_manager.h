#pragma once

#include <QHash>
#include <QString>
#include <array>
#include <optional>

#include "engine/media/media_types.h"

namespace engine::media {
class MediaRoom;
class RemoteTrackPublication;
}  // namespace engine::media

namespace app {

// Decides which remote video one meeting room receives. A participant's camera is subscribed
// while at least one tile retains their identity ("u-<userId>"), at the best quality any of those
// tiles asked for; screen shares are subscribed unless the local viewer watches the HLS view, and
// then every remote video goes. Shared capture devices ("monitor_source_ch_...") and audio are
// left to the room code.
//
// One instance per room, owned with it: a second room's counts are its own. The room is passed
// to every call and never kept. UI event loop only.
class VideoSubscriptionManager {
public:
    static constexpr auto kLogPrefix = "[VideoSubscriptionManager] ";
    static constexpr auto kMonitorTrackPrefix = "monitor_source_ch_";
    // A tile that does not say otherwise is a thumbnail.
    static constexpr engine::media::VideoQuality kDefaultTileQuality =
        engine::media::VideoQuality::Low;

    // Count + 1 at that quality, then one pass.
    void retain(engine::media::MediaRoom* room, const QString& identity,
                engine::media::VideoQuality quality = kDefaultTileQuality);
    // Count - 1 at that quality (never below 0; the identity goes at 0), then one pass.
    void release(engine::media::MediaRoom* room, const QString& identity,
                 engine::media::VideoQuality quality = kDefaultTileQuality);
    // A tile that grows or shrinks: one retain moves to the other quality in a single pass, so the
    // camera is not dropped in between.
    void changeQuality(engine::media::MediaRoom* room, const QString& identity,
                       engine::media::VideoQuality from, engine::media::VideoQuality to);

    // Passes only when the flag changes.
    void setHlsViewActive(bool active, engine::media::MediaRoom* room);
    bool hlsViewActive() const { return hlsViewActive_; }

    // How many tiles retain the identity, at any quality.
    int refCount(const QString& identity) const;
    // The best quality the identity's tiles asked for; none when no tile retains it.
    std::optional<engine::media::VideoQuality> wantedQuality(const QString& identity) const;
    // Forgets every count and the flag; applies nothing.
    void reset();

    // One pass over the room's remote video publications, asking only for what differs. A room
    // that is absent or disposed is left alone; a media error ends the pass and is logged.
    void applyDesiredState(engine::media::MediaRoom* room);

private:
    static constexpr int kQualityCount = 3;
    using Counts = std::array<int, kQualityCount>;

    void applyTo(engine::media::RemoteTrackPublication& publication, const QString& identity);

    QHash<QString, Counts> refs_;
    bool hlsViewActive_ = false;
};

}  // namespace app
