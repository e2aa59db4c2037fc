/*
 * Answers IM requests from public fields that a test fills in and may change while a call is
 * waiting. Flags and counters choose between a normal answer and a thrown error, and several calls
 * log their arguments so a test can see what was asked. History requests read what addHistory() or
 * the test stored, page it by cursor and return it oldest first.
 */
#include "tests/unit/im_state/fake_im_remote.h"

#include <chrono>
#include <stdexcept>

#include "core/network/api_exception.h"
#include "engine/async/sleep.h"

namespace app::testing {

using namespace std::chrono_literals;

QCoro::Task<QList<ConversationModel>> FakeImRemote::listConversations() {
    // Counted before the wait and the failure check, so a held or failed request shows up too.
    ++conversationCalls;
    while (holdConversations) co_await engine::sleepFor(2ms);
    if (failConversations) throw ApiException(50001, QStringLiteral("busy"));
    co_return QList<ConversationModel>(
        conversations);  // a copy: co_return of a member would move from it
}

QCoro::Task<bool> FakeImRemote::deleteConversationForMe(qint64 id) {
    // A negative id raises something other than ApiException, so callers also meet a failure that
    // carries no API code.
    if (id < 0) throw std::runtime_error("transport down");
    co_return deleteForMeResult;
}

QCoro::Task<QList<ConversationMemberModel>> FakeImRemote::listMembers(qint64) {
    if (failMembers) throw ApiException(50001, QStringLiteral("busy"));
    co_return QList<ConversationMemberModel>(members);
}

QCoro::Task<ImMessageHistory> FakeImRemote::listMessages(qint64 conversationId, int pageSize,
                                                         ImHistoryCursor cursor) {
    // Logged before the wait and the failure, so a request that throws still leaves its entry.
    historyCalls.append({conversationId, pageSize, cursor});
    co_await engine::sleepFor(1ms);
    if (failHistory > 0) {
        --failHistory;
        throw ApiException(50001, QStringLiteral("busy"));
    }
    // Read after the wait, so messages added meanwhile are included; an unknown conversation
    // yields an empty list.
    const QList<MessageModel> all = history.value(conversationId);
    QList<MessageModel> page;
    if (cursor.afterId && !ignoreAfterId) {
        for (const MessageModel& m : all) {
            // Takes the oldest messages past the cursor: with ids 1 to 10, afterId 4 and pageSize
            // 3 the page is 5, 6, 7.
            if (m.id > *cursor.afterId && page.size() < pageSize) page.append(m);
        }
    } else {
        QList<MessageModel> candidates;
        for (const MessageModel& m : all) {
            if (!cursor.beforeId || ignoreBeforeId || m.id < *cursor.beforeId) candidates.append(m);
        }
        // Takes the newest end of the candidates: with ids 1 to 10, beforeId 8 and pageSize 3
        // there are 7 candidates, so it starts at index 4 and returns 5, 6, 7. The max() covers
        // histories shorter than a page.
        page = candidates.mid(std::max<qsizetype>(0, candidates.size() - pageSize));
    }
    co_return ImMessageHistory{.messages = page, .total = totalOverride.value_or(all.size())};
}

QCoro::Task<bool> FakeImRemote::deleteMessage(qint64 id) {
    deleted.append(id);
    co_return deleteResult;
}

QCoro::Task<bool> FakeImRemote::revokeMessage(qint64 id) {
    revoked.append(id);
    co_return revokeResult;
}

QCoro::Task<bool> FakeImRemote::isReadReceiptEnabled() {
    co_return receiptsEnabled;
}

QCoro::Task<ImUploadResult> FakeImRemote::uploadFile(QByteArray, QString fileName) {
    uploadedNames.append(fileName);
    co_await engine::sleepFor(1ms);
    if (!uploadResult) throw ApiException(40001, QStringLiteral("too large"));
    co_return ImUploadResult(*uploadResult);
}

void FakeImRemote::addHistory(qint64 conversationId, qint64 firstId, int count, qint64 senderId) {
    const QDateTime base = QDateTime(QDate(2024, 5, 1), QTime(8, 0), Qt::UTC);
    QList<MessageModel>& list = history[conversationId];
    for (int i = 0; i < count; ++i) {
        MessageModel m;
        m.id = firstId + i;
        m.conversationId = conversationId;
        m.senderId = senderId;
        m.content = QStringLiteral("m%1").arg(m.id);
        // The time follows the id, not the loop index, so batches added separately still sort
        // alike by id and by time.
        m.createdAt = base.addSecs(m.id);
        list.append(m);
    }
}

}  // namespace app::testing
