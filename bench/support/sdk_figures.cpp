/*
 * Takes latency figures from SDK peers by waiting on the JSON events they report, then computing
 * from the times inside those events, so the delay in noticing an event here does not enter the
 * figure. The join measurement uses one peer and its own elapsed times; the call measurement uses
 * two peers and compares their wall-clock stamps. A wait that comes back empty yields no figure,
 * and a peer's log goes to stderr instead.
 */
#include "bench/support/sdk_figures.h"

#include "tests/integration/media_interop/sdk_peer.h"

#include <QJsonObject>
#include <QSet>
#include <algorithm>
#include <cstdio>

namespace bench_support {

namespace {

const QString kVideoFrame = QStringLiteral("videoFrame");

QString identityOf(const QJsonObject& event) {
    return event.value(QStringLiteral("identity")).toString();
}

// When the event happened, in ms since the epoch, on the clock every peer of this machine shares.
double stampOf(const QJsonObject& event) {
    return event.value(QStringLiteral("at")).toDouble();
}

void sayMissing(const SdkPeer& peer, const char* what) {
    std::fprintf(stderr, "SDK peer %s: %s\n%s", qPrintable(peer.identity()), what, qPrintable(peer.log()));
}

}  // namespace

QString sdkMissing(const char* program, bool* fatal) {
    // Starts false, so a reason that leaves the flag alone counts as fatal.
    bool unreachable = false;
    const QString why = SdkPeer::unavailableReason(&unreachable);
    *fatal = !why.isEmpty() && (!unreachable || qEnvironmentVariable("CI") == QLatin1String("true"));
    if (!why.isEmpty()) std::fprintf(stderr, "%s: no SDK figure: %s\n", program, qPrintable(why));
    return why;
}

std::optional<SdkFirstFrames> sdkFirstFrames(const SfuProcess& sfu, const QString& room, const QString& identity,
                                             int cameras, std::chrono::milliseconds timeout) {
    SdkPeer peer(sfu, {room, identity, QString()});
    QSet<QString> seen;
    const bool all = !peer.waitFor(kVideoFrame,
                                   [&](const QJsonObject& e) {
                                       // A camera may report several sizes, so distinct identities
                                       // are counted rather than events.
                                       seen.insert(identityOf(e));
                                       return seen.size() >= cameras;
                                   },
                                   timeout)
                          .isEmpty();
    std::optional<SdkFirstFrames> figures;
    if (all) {
        // A camera's first event is its first frame; later ones are new sizes of it.
        QSet<QString> counted;
        // -1 marks that no frame has been taken yet; times of 120, 90 and 200 ms end as first 90
        // and last 200.
        double first = -1, last = -1;
        for (const QJsonObject& e : peer.events(kVideoFrame)) {
            if (counted.contains(identityOf(e))) continue;
            counted.insert(identityOf(e));
            const double ms = e.value(QStringLiteral("ms")).toDouble();
            first = first < 0 ? ms : std::min(first, ms);
            last = std::max(last, ms);
        }
        figures = SdkFirstFrames{first, last};
    } else {
        sayMissing(peer, qPrintable(QStringLiteral("frames of %1 of %2 cameras").arg(seen.size()).arg(cameras)));
    }
    peer.leave();
    return figures;
}

std::optional<double> sdkCallSetup(const SfuProcess& sfu, const QString& room, int n,
                                   std::chrono::milliseconds timeout) {
    SdkPeer caller(sfu, {room, QStringLiteral("sdk-caller-%1").arg(n)});
    // The callee is created only after this wait, so the caller's own start and publishing stay
    // out of the measured time.
    if (caller.waitFor(QStringLiteral("published"), {}, timeout).isEmpty()) {
        sayMissing(caller, "did not publish");
        return std::nullopt;
    }
    SdkPeer callee(sfu, {room, QStringLiteral("sdk-callee-%1").arg(n)});
    const auto from = [](const QString& identity) {
        return [identity](const QJsonObject& e) { return identityOf(e) == identity; };
    };
    const QJsonObject connected = callee.waitFor(QStringLiteral("connected"), {}, timeout);
    const QJsonObject atCallee = callee.waitFor(kVideoFrame, from(caller.identity()), timeout);
    const QJsonObject atCaller = caller.waitFor(kVideoFrame, from(callee.identity()), timeout);
    std::optional<double> ms;
    if (!connected.isEmpty() && !atCallee.isEmpty() && !atCaller.isEmpty()) {
        // Stamp minus elapsed time gives the callee's connect() on the shared clock. Connected at
        // 10000 with ms 150 gives start 9850; frames stamped 10400 and 10520 then give 670 ms.
        const double start = stampOf(connected) - connected.value(QStringLiteral("ms")).toDouble();
        ms = std::max(stampOf(atCallee), stampOf(atCaller)) - start;
    } else {
        // With no frame at the callee its log is shown; otherwise the caller's.
        sayMissing(atCallee.isEmpty() ? callee : caller, "no frame of the other side");
    }
    callee.leave();
    caller.leave();
    return ms;
}

}  // namespace bench_support
