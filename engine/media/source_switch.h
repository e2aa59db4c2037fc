#pragma once

#include <QCoroTask>
#include <functional>
#include <memory>

namespace engine::media {

class LocalTrackPublication;

// Turns one source of the local participant on or off one request at a time. A request made while
// another runs is kept, replacing any kept before it, and runs when that one ends; every caller of
// the round then gets the outcome of the last one. So a source never gets a second track from a
// quick second press, and it ends as it was last asked to be.
class SourceSwitch {
public:
    using Step = std::function<QCoro::Task<std::shared_ptr<LocalTrackPublication>>()>;

    SourceSwitch();
    ~SourceSwitch();
    SourceSwitch(const SourceSwitch&) = delete;
    SourceSwitch& operator=(const SourceSwitch&) = delete;

    QCoro::Task<std::shared_ptr<LocalTrackPublication>> run(Step step);
    // Kept requests are dropped and no later one runs; for an owner that goes.
    void close();

private:
    struct State;
    std::shared_ptr<State> state_;
};

}  // namespace engine::media
