#include "main/live_session.h"

#include <QPointer>
#include <utility>

#include "core/storage/token_storage.h"
#include "engine/async/next_signal.h"
#include "engine/state/provider_container.h"
#include "features/call/providers/call_controller.h"
#include "features/meeting/providers/active_meeting.h"
#include "features/meeting/providers/meeting_presence.h"

namespace app {

namespace {

// Waits for |task| for at most |bound|; the task runs on to its end either way.
QCoro::Task<void> waitAtMost(QCoro::Task<void> task, std::chrono::milliseconds bound) {
    auto* finished = new QObject;
    const QPointer<QObject> watch(finished);
    [](QCoro::Task<void> running, QObject* done) -> QCoro::Task<void> {
        try {
            co_await std::move(running);
        } catch (...) {
            // Leaving is best effort.
        }
        delete done;
    }(std::move(task), finished);
    if (watch) co_await engine::nextSignal(watch.data(), &QObject::destroyed, bound);
}

}  // namespace

const engine::Provider<LiveSession> liveSessionProvider{
    [](engine::Ref& ref) { return std::make_shared<LiveSession>(ref); },
    {.name = QStringLiteral("liveSession")}};

LiveSession::LiveSession(engine::Ref& ref) : container_(ref.container()) {
    TokenStorage* tokens = &ref.read(tokenStorageProvider);
    connect(tokens, &TokenStorage::tokensChanged, this, [this, tokens] {
        if (!tokens->isLoggedIn()) end(false);
    });
}

QCoro::Task<void> LiveSession::end(bool tellServer) {
    engine::ProviderContainer& container = container_;
    // Only what exists: the call controller is made by the first socket event of the run.
    if (container.exists(callControllerProvider))
        container.read(callControllerProvider).endForSession();
    // Every room stops now; the leave requests are waited for below.
    QCoro::Task<void> departing = container.read(meetingPresenceProvider).departAll(tellServer);
    if (container.exists(activeMeetingProvider)) container.read(activeMeetingProvider).exit();
    co_await waitAtMost(std::move(departing), kLeaveWait);
}

}  // namespace app
