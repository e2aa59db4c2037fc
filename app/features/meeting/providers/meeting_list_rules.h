#pragma once

#include <QList>
#include <QString>
#include <optional>

#include "features/meeting/models/meeting_model.h"
#include "features/meeting/services/meeting_api.h"

// The pure steps of the meeting list: ordering the groups and reading the four replies.
namespace app::meeting_list {

// Earliest start first; meetings with the same start keep their order.
QList<MeetingModel> upcomingOrder(QList<MeetingModel> meetings);

// Ended and cancelled meetings in one list, latest start first.
QList<MeetingModel> historyOrder(const QList<MeetingModel>& ended,
                                 const QList<MeetingModel>& cancelled);

// The replies of one reload, per status.
struct Replies {
    MeetingListReply ongoing;
    MeetingListReply upcoming;
    MeetingListReply ended;
    MeetingListReply cancelled;
};

// The text of the first refused reply (the server's reason), none when all were accepted.
std::optional<QString> firstRefusal(const Replies& replies);

}  // namespace app::meeting_list
