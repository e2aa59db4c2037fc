#pragma once

#include <QCoroTask>
#include <QList>
#include <functional>

class QWidget;

namespace engine {
class ProviderContainer;
}

namespace app {

class ChatCache;
class ImRemote;

// Forgets the local history of conversations: for each id, in order, the server's newest message
// becomes the cache's clear mark. Nothing is deleted on the server.
class ChatHistoryClearing {
public:
    // |ended| tells that the session of |remote| and |cache| ended: the work stops there.
    ChatHistoryClearing(ImRemote& remote, ChatCache& cache, std::function<bool()> ended = {});

    // Clears each of |ids| one after another; a failure ends the work on that conversation only.
    // Answers the ids that could not be cleared, in the given order (after an end, the rest).
    QCoro::Task<QList<qint64>> clear(QList<qint64> ids);

    // The whole flow over |context|: the conversation list, the dialog, the clearing and the
    // report (done, or the names that could not be cleared).
    static QCoro::Task<void> confirm(QWidget* context, engine::ProviderContainer& container);

private:
    QCoro::Task<bool> clearOne(qint64 id);

    bool ended() const { return ended_ && ended_(); }

    ImRemote& remote_;
    ChatCache& cache_;
    std::function<bool()> ended_;
};

}  // namespace app
