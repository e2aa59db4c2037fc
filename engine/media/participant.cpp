/*
 * Searches and edits a participant's publications, kept in one list in the order they were added.
 * Lookups scan from the front and return the first match or null. The sid acts as the key when
 * adding and removing, and it is read from the publication at each call rather than stored beside
 * it.
 */
#include "engine/media/participant.h"

namespace engine::media {

Participant::~Participant() = default;

QList<std::shared_ptr<TrackPublication>> Participant::videoTrackPublications() const {
    QList<std::shared_ptr<TrackPublication>> out;
    for (const auto& p : publications_) {
        if (p->kind() == TrackKind::Video) out.append(p);
    }
    return out;
}

QList<std::shared_ptr<TrackPublication>> Participant::audioTrackPublications() const {
    QList<std::shared_ptr<TrackPublication>> out;
    for (const auto& p : publications_) {
        if (p->kind() == TrackKind::Audio) out.append(p);
    }
    return out;
}

std::shared_ptr<TrackPublication> Participant::publication(const QString& sid) const {
    for (const auto& p : publications_) {
        if (p->sid() == sid) return p;
    }
    return nullptr;
}

std::shared_ptr<TrackPublication> Participant::publicationBySource(TrackSource source) const {
    for (const auto& p : publications_) {
        if (p->source() == source) return p;
    }
    return nullptr;
}

std::shared_ptr<TrackPublication> Participant::publicationByName(const QString& name) const {
    for (const auto& p : publications_) {
        if (p->name() == name) return p;
    }
    return nullptr;
}

// The publication must not be null, as its sid is read when the list has entries. With A and B
// listed, adding C under A's sid gives C, B; under a new sid it gives A, B, C.
void Participant::addPublication(std::shared_ptr<TrackPublication> publication) {
    for (auto& p : publications_) {
        if (p->sid() == publication->sid()) {
            p = std::move(publication);
            return;
        }
    }
    publications_.append(std::move(publication));
}

std::shared_ptr<TrackPublication> Participant::removePublication(const QString& sid) {
    for (qsizetype i = 0; i < publications_.size(); ++i) {
        // takeAt() removes the entry and hands it back, so the caller can still use the
        // publication afterwards.
        if (publications_[i]->sid() == sid) return publications_.takeAt(i);
    }
    return nullptr;
}

}  // namespace engine::media
