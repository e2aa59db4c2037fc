#pragma once

#include <QProcess>
#include <QString>
#include <memory>

#include "tests/integration/media_livekit/sfu_ice.h"
#include "tests/server/media_token.h"

// The LiveKit-protocol test server (tests/sfu) on a free loopback port, with a key pair of this
// run; its settings are what the test server signs the calls' join tokens with.
class CallSfu {
public:
    explicit CallSfu(SfuIce ice = SfuIce::Full);
    ~CallSfu();

    bool isRunning() const { return !settings_.url.isEmpty(); }
    QString error() const { return error_; }
    const testserver::MediaRoomSettings& settings() const { return settings_; }

private:
    std::unique_ptr<QProcess> process_;
    testserver::MediaRoomSettings settings_;
    QString error_;
};
