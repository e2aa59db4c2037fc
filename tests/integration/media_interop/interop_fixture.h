#pragma once

#include "../media_livekit/livekit_fixture.h"
#include "sdk_peer.h"

#include <QString>

// The project's client and peers on the official LiveKit Node SDK in one room of the test server.
// Skipped only where the SDK could not be installed because the npm registry cannot be reached.
class InteropFixture : public LiveKitFixture {
protected:
    void SetUp() override;

    std::unique_ptr<SdkPeer> startSdk(const QString& identity,
                                      const QString& videoSize = QStringLiteral("640x480"));
    // A connected client speaking a tone; its remote sound goes to the sink when one is named.
    std::unique_ptr<Client> joinClient(const QString& identity, const QString& audioSink = {});
};

// A null PulseAudio sink of the test's own, whose monitor tells what a client played.
class PulseProbeSink {
public:
    PulseProbeSink();
    ~PulseProbeSink();

    // Empty when the sink could not be made (no test PulseAudio).
    QString name() const { return name_; }
    // The RMS of 16-bit samples played into the sink over the time.
    double recordRms(int milliseconds) const;

private:
    QString name_;
    QString module_;
};
