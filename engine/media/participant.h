/*
 * Holds the state that local and remote participants share: identity, speaking level and
 * publications. Readers get copies of the values and lists, while the publications themselves are
 * shared through pointers. The setters only store what they are given and notify nobody, so the
 * code that calls them has to announce changes itself.
 */
#pragma once

#include "engine/media/track_publication.h"

#include <QList>
#include <QString>
#include <memory>

namespace engine::media {

// Someone in the room: this client (LocalParticipant) or another one (RemoteParticipant).
class Participant {
public:
    virtual ~Participant();
    // Not copyable, so a participant is shared by pointer and its state stays in one object.
    Participant(const Participant&) = delete;
    Participant& operator=(const Participant&) = delete;

    QString sid() const { return sid_; }
    QString identity() const { return identity_; }
    QString name() const { return name_; }
    QString metadata() const { return metadata_; }
    bool isLocal() const { return local_; }
    bool isSpeaking() const { return speaking_; }
    float audioLevel() const { return audioLevel_; }

    // In the order they were published.
    QList<std::shared_ptr<TrackPublication>> trackPublications() const { return publications_; }
    // Builds a new list on each call; later adds and removes do not alter a list already returned.
    QList<std::shared_ptr<TrackPublication>> videoTrackPublications() const;
    QList<std::shared_ptr<TrackPublication>> audioTrackPublications() const;
    std::shared_ptr<TrackPublication> publication(const QString& sid) const;
    // The first publication of the source, or null.
    std::shared_ptr<TrackPublication> publicationBySource(TrackSource source) const;
    // Names need not be unique: the earliest match in the list wins.
    std::shared_ptr<TrackPublication> publicationByName(const QString& name) const;

    // Set by the room implementation.
    void setSid(const QString& sid) { sid_ = sid; }
    void setIdentity(const QString& identity) { identity_ = identity; }
    void setName(const QString& name) { name_ = name; }
    void setMetadata(const QString& metadata) { metadata_ = metadata; }
    // Both values change together; the level is stored as given, without a range check or a reset
    // when speaking is false.
    void setSpeakingState(bool speaking, float level) { speaking_ = speaking; audioLevel_ = level; }
    // Replaces the publication with the same sid, if there is one, at its old position.
    void addPublication(std::shared_ptr<TrackPublication> publication);
    // Returns the removed publication, or null when the sid is not listed.
    std::shared_ptr<TrackPublication> removePublication(const QString& sid);

protected:
    explicit Participant(bool local) : local_(local) {}

private:
    QString sid_;
    QString identity_;
    QString name_;
    QString metadata_;
    // Has no default and no setter: the constructor argument fixes it for the object's lifetime.
    bool local_;
    bool speaking_ = false;
    float audioLevel_ = 0;
    QList<std::shared_ptr<TrackPublication>> publications_;
};

}  // namespace engine::media
