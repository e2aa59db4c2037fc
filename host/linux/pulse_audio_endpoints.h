#pragma once

#include <QObject>
#include <QPointer>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace host {

struct PulseConnection;

// One PulseAudio device as the host reports it: a sink ("audiooutput") or a source that is
// not a sink's monitor ("audioinput").
struct AudioEndpoint {
    std::string id;     // the device's name
    std::string label;  // its description
    std::string kind;
    bool isDefault = false;
};

// Talks to the PulseAudio server on a thread of its own (threaded main loop). Every answer is
// delivered later on the thread that created the object, never inside the call; without a
// server, or when the server does not answer within kAnswerTimeout, the empty answer comes
// instead. Destroying the object drops the answers still due.
class PulseAudioEndpoints : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kAnswerTimeout{3000};

    explicit PulseAudioEndpoints(QObject* parent = nullptr);
    ~PulseAudioEndpoints() override;

    // Sinks first, then sources that are not monitors, each in the server's order.
    void listEndpoints(std::function<void(std::vector<AudioEndpoint>)> done);
    // The default source's (capture) or sink's name; "" when there is none.
    void defaultId(bool capture, std::function<void(std::string)> done);
    // Makes the sink or source named |id| the default of its kind; false when there is none
    // of that name or the server refuses.
    void setDefault(const std::string& id, std::function<void(bool)> done);

signals:
    // A device was added or removed, or the server's defaults changed.
    void endpointsChanged();

private:
    // Answers |done| once on this thread: with the server's result or, after the timeout or
    // without a server, with T{}.
    template <typename T>
    std::function<void(T)> answerOnce(std::function<void(T)> done);
    std::unique_ptr<PulseConnection> connection_;
};

}  // namespace host
