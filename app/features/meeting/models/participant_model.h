#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <optional>

#include "features/meeting/models/meeting_model.h"

namespace app {

// The changes ParticipantModel::copyWith may make; an omitted value keeps the old one.
struct ParticipantChanges {
    std::optional<int> micEnabled{};
    std::optional<int> role{};
    std::optional<int> camEnabled{};
    std::optional<QDateTime> handRaisedAt{};
    bool clearHandRaised = false;  // wins over handRaisedAt
};

// One member of a meeting in progress.
struct ParticipantModel {
    qint64 userId = 0;
    QString name{};       // "user"."name", else "user_name"
    QString avatarUrl{};  // "user"."avatar_url", else "user_avatar"
    int role = meeting_role::kViewer;
    int micEnabled = 0;
    int camEnabled = 0;
    std::optional<QDateTime> handRaisedAt{};  // none = hand down
    std::optional<QDateTime> joinedAt{};

    // Throws JsonFormatError when a member has the wrong JSON kind ("user" must be an object).
    static ParticipantModel fromJson(const QJsonObject& json);

    // userId, name, avatarUrl and joinedAt are always kept.
    ParticipantModel copyWith(const ParticipantChanges& changes) const;

    friend bool operator==(const ParticipantModel&, const ParticipantModel&) = default;
};

}  // namespace app
