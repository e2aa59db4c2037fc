/*
 * Keeps the ticked user and group ids in two separate lists and filters the directory for display.
 * The filters are static and do not touch the ticks, so a ticked item that a query hides is still
 * part of the result.
 */
#include "features/meeting/widgets/recordings/recording_share_selection.h"

namespace app {

void RecordingShareSelection::toggle(QList<qint64>& ids, qint64 id) {
    // An id is removed if present, else added at the end, so none is held twice. From 3, 5,
    // toggling 3 twice gives 5 and then 5, 3.
    if (!ids.removeOne(id)) ids.append(id);
}

void RecordingShareSelection::toggleUser(qint64 id) {
    toggle(users_, id);
}

void RecordingShareSelection::toggleGroup(qint64 id) {
    toggle(groups_, id);
}

RecordingShareResult RecordingShareSelection::result(const QString& message) const {
    return RecordingShareResult{users_, groups_, message.trimmed()};
}

QList<ContactUserModel> RecordingShareSelection::filterUsers(const QList<ContactUserModel>& users,
                                                             const QString& query) {
    const QString q = query.toLower();
    if (q.isEmpty()) return users;
    QList<ContactUserModel> shown;
    for (const ContactUserModel& u : users) {
        if (u.name.toLower().contains(q) || u.phone.contains(q) || u.deptName.toLower().contains(q))
            shown.append(u);
    }
    return shown;
}

QList<ConversationModel> RecordingShareSelection::filterGroups(
    const QList<ConversationModel>& groups, const QString& query) {
    const QString q = query.toLower();
    if (q.isEmpty()) return groups;
    QList<ConversationModel> shown;
    for (const ConversationModel& g : groups)
        if (g.name.toLower().contains(q)) shown.append(g);
    return shown;
}

}  // namespace app
