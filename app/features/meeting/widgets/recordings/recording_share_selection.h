#pragma once

#include <QList>
#include <QString>

#include "features/contact/models/contact_user_model.h"
#include "features/im/models/conversation_model.h"
#include "features/meeting/widgets/recordings/recording_share_result.h"

namespace app {

// The share dialog's choices, held by id whatever the filter shows, each list in the order the
// ids were last ticked. Pure, with the dialog's filters beside it.
class RecordingShareSelection {
public:
    void toggleUser(qint64 id);
    void toggleGroup(qint64 id);
    bool hasUser(qint64 id) const { return users_.contains(id); }
    bool hasGroup(qint64 id) const { return groups_.contains(id); }
    int userCount() const { return int(users_.size()); }
    int groupCount() const { return int(groups_.size()); }
    int count() const { return userCount() + groupCount(); }

    // |message| is trimmed at both ends.
    RecordingShareResult result(const QString& message) const;

    // Users whose name or department holds |query| in any case, or whose phone holds it as typed
    // in lower case; everyone for an empty query. In the directory's order.
    static QList<ContactUserModel> filterUsers(const QList<ContactUserModel>& users,
                                               const QString& query);
    // Groups whose name holds |query| in any case.
    static QList<ConversationModel> filterGroups(const QList<ConversationModel>& groups,
                                                 const QString& query);

private:
    static void toggle(QList<qint64>& ids, qint64 id);

    QList<qint64> users_;
    QList<qint64> groups_;
};

}  // namespace app
