/*
 * Replies to meeting list requests from a table keyed by status and logs each call as it is made.
 * The reply comes from a coroutine that first sleeps, so requests issued together are all logged
 * before the first answer is counted.
 */
#include "tests/unit/meeting_list/fake_meeting_lister.h"

#include <QCoroTimer>
#include <chrono>

#include "core/network/http_request_error.h"

namespace app::testing {

namespace {

// Takes its answer by value, so later edits to the table don't affect a request under way.
// Failures count as answered too, and a network failure wins over a refusal.
QCoro::Task<MeetingListReply> answer(FakeMeetingLister* fake, ListerAnswer a) {
    co_await QCoro::sleepFor(std::chrono::milliseconds(1));
    ++fake->answered;
    if (a.networkFailure)
        throw HttpRequestError(HttpErrorKind::connectionError, *a.networkFailure,
                               HttpRequestOptions{});
    MeetingListReply reply;
    if (a.refusedCode) {
        reply.refusal = MeetingApiRefusal{.code = *a.refusedCode, .message = QStringLiteral("refused here")};
        co_return reply;
    }
    reply.list = a.list;
    reply.total = a.list.size();
    co_return reply;
}

}  // namespace

MeetingLister FakeMeetingLister::lister() {
    return [this](int pageSize, int status) {
        // Four requests made together each log 0 answers; made one after another they would log 0,
        // 1, 2, 3.
        calls.append({pageSize, status, answered});
        return answer(this, answers.value(status));
    };
}

MeetingModel meeting(qint64 id, int status, const QDateTime& startAt, const QString& code) {
    MeetingModel m;
    m.id = id;
    m.title = QStringLiteral("M%1").arg(id);
    m.code = code.isEmpty() ? QString::number(100000 + id) : code;
    m.status = status;
    m.startAt = startAt;
    return m;
}

}  // namespace app::testing
