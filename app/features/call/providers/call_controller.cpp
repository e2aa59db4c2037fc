#include "features/call/providers/call_controller.h"

#include "core/i18n/i18n.h"
#include "core/network/ws_client.h"
#include "core/router/app_router.h"
#include "core/router/route_guard.h"
#include "engine/state/provider_container.h"

namespace app {

namespace {

CallController::Links runLinks(engine::ProviderContainer& container) {
    engine::ProviderContainer* c = &container;
    return {
        .send =
            [c](const QString& event, const QJsonObject& data) {
                return c->read(wsClientProvider).send(event, data);
            },
        // Nothing waits for the call page to close.
        .openCallPage = [c] { c->read(routerProvider).push(QLatin1String(locations::kCall)); },
        .startRing = [] {},
    };
}

}  // namespace

const engine::Provider<CallController> callControllerProvider{
    [](engine::Ref& ref) { return std::make_shared<CallController>(ref); },
    {.name = QStringLiteral("callController")}};

CallController::CallController(engine::Ref& ref) : CallController(runLinks(ref.container())) {}

CallController::CallController(Links links)
    : StateNotifier(CallState::idle()), links_(std::move(links)) {
    ringDelay_.setSingleShot(true);
    ringDelay_.setInterval(kRingDelay);
    QObject::connect(&ringDelay_, &QTimer::timeout, &ringDelay_, [this] {
        if (state().phase == CallPhase::calling && links_.startRing) links_.startRing();
    });
    endTimer_.setSingleShot(true);
    endTimer_.setInterval(kEndedHold);
    QObject::connect(&endTimer_, &QTimer::timeout, &endTimer_, [this] {
        if (state().phase == CallPhase::ended) setState(CallState::idle());
    });
}

void CallController::startCall(const QString& peerAvatarUrl, qint64 peerUserId,
                               const QString& peerName, int callType) {
    if (isLivePhase(state().phase)) return;
    // A call that just ended is forgotten at once, so its timer cannot reset this one.
    endTimer_.stop();
    setState(CallState::outgoing(
        CallPeer{.userId = peerUserId, .name = peerName, .avatarUrl = peerAvatarUrl}, callType));
    if (links_.openCallPage) links_.openCallPage();
    ringDelay_.start();
    const QJsonObject invite{{QStringLiteral("callee_id"), peerUserId},
                             {QStringLiteral("type"), callType}};
    const bool sent = links_.send && links_.send(QLatin1String(kInviteEvent), invite);
    if (!sent) endLocal(app::tr(QStringLiteral("call.networkUnavailableRetry")));
}

void CallController::endLocal(const QString& reason) {
    ringDelay_.stop();
    setState(state().ended(reason));
    endTimer_.start();
}

}  // namespace app
