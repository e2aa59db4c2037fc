/*
 * Clears the local history of the conversations picked in a dialog. The flow takes the
 * conversation list, asks the user, then handles the chosen ids one by one: fetch the newest
 * message, hand its id to the cache as the mark, read the mark back. Each wait may outlast the
 * page or the session, so both are checked again before the work goes on. Ids that fail are
 * collected and reported by name.
 */
#include "features/profile/services/chat_history_clearing.h"

#include <QDebug>
#include <QPointer>
#include <QWidget>
#include <exception>
#include <utility>

#include "core/i18n/i18n.h"
#include "engine/state/provider_container.h"
#include "features/im/providers/conversation_list_notifier.h"
#include "features/im/providers/im_environment.h"
#include "features/im/providers/im_remote.h"
#include "features/im/services/chat_cache.h"
#include "features/profile/pages/clear_chat_history_dialog.h"
#include "features/profile/pages/profile_page_rules.h"
#include "features/profile/widgets/profile_snack.h"

namespace app {

namespace {

// Only the newest message is needed: its id is the clear mark.
constexpr int kNewestPageSize = 1;

}  // namespace

ChatHistoryClearing::ChatHistoryClearing(ImRemote& remote, ChatCache& cache,
                                         std::function<bool()> ended)
    : remote_(remote), cache_(cache), ended_(std::move(ended)) {}

QCoro::Task<QList<qint64>> ChatHistoryClearing::clear(QList<qint64> ids) {
    QList<qint64> failed;
    // The end is asked before each request. Once it is true the right side is not evaluated, so
    // the remaining ids are listed as failed without touching the remote: with ids 1, 2, 3 and an
    // end during 2, the answer is 2, 3.
    for (const qint64 id : ids)
        if (ended() || !co_await clearOne(id)) failed.append(id);
    co_return failed;
}

QCoro::Task<bool> ChatHistoryClearing::clearOne(qint64 id) {
    qint64 cutOff = 0;
    try {
        const ImMessageHistory page = co_await remote_.listMessages(id, kNewestPageSize, {});
        // The remote went with its session: nothing more is cleared.
        if (ended()) co_return false;
        // A conversation without messages keeps the mark at 0.
        if (!page.messages.isEmpty()) cutOff = page.messages.last().id;
    } catch (const std::exception& error) {
        // Without the newest id nothing is cleared: an older mark would hide too little.
        qWarning() << "clear history: conversation" << id << error.what();
        co_return false;
    }
    co_await cache_.clearUpTo(id, cutOff);
    // With no message on the server there is no id to compare with, so the clear counts as done
    // without reading the mark back.
    if (cutOff == 0) co_return true;
    // The cache swallows its own failures; the stored mark tells whether the clear took.
    co_return co_await cache_.getClearMark(id) == cutOff;
}

QCoro::Task<void> ChatHistoryClearing::confirm(QWidget* context,
                                               engine::ProviderContainer& container) {
    // The widget can be destroyed while the coroutine is suspended; the guard turns null then, and
    // the raw pointer must not be used after that.
    QPointer<QWidget> guard(context);
    // Holds its own list across the waits, so the report can still name a conversation that has
    // left the provider's list meanwhile.
    const QList<ConversationModel> conversations =
        container.readState(conversationListProvider).list;
    if (!guard) co_return;
    if (conversations.isEmpty()) {
        showProfileSnack(context, app::tr(QStringLiteral("profile.clearChatHistoryEmpty")));
        co_return;
    }
    const std::optional<QList<qint64>> chosen =
        co_await ClearChatHistoryDialog::ask(context, conversations);
    if (!chosen || chosen->isEmpty() || !guard) co_return;

    // Taken after the dialog, so only a session change during the clearing counts as an end. The
    // lambda refers to the container, which therefore has to outlive this coroutine.
    const quint64 session = container.sessionNumber();
    const auto ended = [&container, session] { return container.sessionNumber() != session; };
    ImRemote& remote = container.read(imRemoteProvider);
    const ImEnvironment& env = container.read(imEnvironmentProvider);
    ChatCache* cache = env.cache;
    if (!cache) co_return;
    // A write under way when the session ends still has its cache.
    const std::shared_ptr<ChatCache> keep = env.ownCache;
    ChatHistoryClearing clearing(remote, *cache, ended);
    const QList<qint64> failed = co_await clearing.clear(*chosen);
    // Without the page there is nowhere to report, and after a session change the result belongs
    // to the former session.
    if (!guard || ended()) co_return;
    if (failed.isEmpty()) {
        showProfileSnack(context, app::tr(QStringLiteral("profile.clearChatHistoryDone")),
                         kProfileSnackSuccess);
        co_return;
    }
    QStringList names;
    for (const qint64 id : failed) {
        QString name;
        for (const ConversationModel& c : conversations)
            if (c.id == id) name = c.name;
        names << name;
    }
    const QString list =
        profile_page::failedConversationNames(names, app::tr(QStringLiteral("im.groupChat")));
    showProfileSnack(context, app::tr(QStringLiteral("profile.clearChatHistoryPartial"), {list}),
                     kProfileSnackError);
}

}  // namespace app
