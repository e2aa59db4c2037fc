#pragma once

#include <QCoroTask>
#include <QObject>
#include <chrono>

#include "engine/state/provider.h"

namespace engine {
class ProviderContainer;
class Ref;
}  // namespace engine

namespace app {

// What is live in the signed-in session: the meeting rooms (joined or joining, embedded or pages of
// their own) and the call. Sign-out and every end of the session end it first, so that nothing of
// one session's meeting or call reaches the next sign-in. It also follows the stored tokens: a
// session the network layer ended on its own (a refused refresh, a 401) ends here as well.
class LiveSession : public QObject {
    Q_OBJECT
public:
    explicit LiveSession(engine::Ref& ref);

    // How long end() waits for the meetings' leave replies before it gives the session up anyway.
    static constexpr std::chrono::milliseconds kLeaveWait{2000};

    // The call is given up (the peer told over the socket while it is there) and every meeting
    // room departed from: media, timers and subscriptions stop at once. With |tellServer| each
    // joined meeting also gets its leave request, which needs the token: sign-out calls this
    // before it clears it, and waits kLeaveWait at most. The active meeting's record goes too.
    // Never throws.
    QCoro::Task<void> end(bool tellServer);

private:
    engine::ProviderContainer& container_;
};

// One per session: authProvider reads it at the start and again for the next session at every end.
extern const engine::Provider<LiveSession> liveSessionProvider;

}  // namespace app
