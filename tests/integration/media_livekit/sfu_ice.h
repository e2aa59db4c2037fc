#pragma once

#include <QString>
#include <QStringList>

// How the test media server runs ICE: a full agent, as a default LiveKit deployment does, or
// ICE lite, as one on a reachable address may be configured.
enum class SfuIce { Full, Lite };

inline const char* sfuIceName(SfuIce ice) { return ice == SfuIce::Lite ? "ICE lite" : "full ICE"; }

// The server's command line for a loopback port of its choosing.
inline QStringList sfuServeArguments(SfuIce ice) {
    QStringList args{QStringLiteral("serve"), QStringLiteral("-listen"), QStringLiteral("127.0.0.1:0"),
                     QStringLiteral("-exit-with-stdin")};
    if (ice == SfuIce::Lite) args << QStringLiteral("-ice-lite");
    return args;
}
