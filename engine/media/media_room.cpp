/*
 * Keeps a room's connection state and its remote participants, which are found by a linear search
 * on identity. The state setter emits its own signal, while the list methods change the list
 * silently and leave any signal to their caller.
 */
#include "engine/media/media_room.h"

#include "engine/media/local_track_publication.h"
#include "engine/media/media_track.h"
#include "engine/media/remote_track_publication.h"

namespace engine::media {

MediaRoom::MediaRoom(RoomOptions options, QObject* parent) : QObject(parent), options_(std::move(options)) {}

MediaRoom::~MediaRoom() = default;

void MediaRoom::dispose() {
    if (disposed_) return;
    // Set before onDispose(), so a nested dispose() call returns at once.
    disposed_ = true;
    onDispose();
}

std::shared_ptr<RemoteParticipant> MediaRoom::remoteParticipant(const QString& identity) const {
    for (const auto& p : remotes_) {
        if (p->identity() == identity) return p;
    }
    return nullptr;
}

void MediaRoom::setConnectionState(ConnectionState state) {
    if (state_ == state) return;
    state_ = state;
    emit connectionStateChanged(state);
}

void MediaRoom::addRemoteParticipant(std::shared_ptr<RemoteParticipant> participant) {
    for (auto& p : remotes_) {
        if (p->identity() == participant->identity()) {
            // Replaces the entry in place, so a participant added again keeps its position instead
            // of moving to the end.
            p = std::move(participant);
            return;
        }
    }
    remotes_.append(std::move(participant));
}

std::shared_ptr<RemoteParticipant> MediaRoom::removeRemoteParticipant(const QString& identity) {
    for (qsizetype i = 0; i < remotes_.size(); ++i) {
        if (remotes_[i]->identity() == identity) return remotes_.takeAt(i);
    }
    return nullptr;
}

}  // namespace engine::media
