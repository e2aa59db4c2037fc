#pragma once

#include <QString>
#include <chrono>
#include <optional>

class SfuProcess;

// The official LiveKit Node SDK beside the project's client in a media benchmark: peers of its own
// in a room of the same media server, in the same run, timed by the SDK itself.
namespace bench_support {

// Why the SDK can give no figures in this run, or empty when it is there; a reason is said on
// stderr under program's name. *fatal tells whether the run must fail for it: always under CI
// (CI=true), which reaches npm, and elsewhere for any reason but an npm registry out of reach.
QString sdkMissing(const char* program, bool* fatal);

// What an SDK peer that publishes nothing sees once it joins room: the time from its connect() to
// the first decoded frame of the first and of the last of |cameras| remote cameras, in ms.
struct SdkFirstFrames {
    double firstMs = 0;
    double allMs = 0;
};
std::optional<SdkFirstFrames> sdkFirstFrames(const SfuProcess& sfu, const QString& room, const QString& identity,
                                             int cameras, std::chrono::milliseconds timeout);

// A call between two SDK peers in room, each sending a tone and a camera: the caller is in the
// room and sends before the callee joins, as a caller waits for the answer. The time from the
// callee's connect() until each has decoded the other's first frame, in ms.
std::optional<double> sdkCallSetup(const SfuProcess& sfu, const QString& room, int n,
                                   std::chrono::milliseconds timeout);

}  // namespace bench_support
