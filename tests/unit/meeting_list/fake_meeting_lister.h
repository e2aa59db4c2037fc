#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <optional>

#include "features/meeting/models/meeting_model.h"
#include "features/meeting/providers/meeting_list_notifier.h"

namespace app::testing {

// What the fake answers for one status.
struct ListerAnswer {
    QList<MeetingModel> list{};
    std::optional<int> refusedCode{};        // refused with this code
    std::optional<QString> networkFailure{};  // throws HttpRequestError with this message
};

// A MeetingLister that answers from a table per status, one event-loop turn later, and logs the
// calls with the number of answers given before each.
class FakeMeetingLister {
public:
    struct Call {
        int pageSize;
        int status;
        int answeredBefore;
    };

    QHash<int, ListerAnswer> answers;
    QList<Call> calls;
    int answered = 0;

    MeetingLister lister();
};

MeetingModel meeting(qint64 id, int status, const QDateTime& startAt, const QString& code = {});

}  // namespace app::testing
