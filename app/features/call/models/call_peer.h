#pragma once

#include <QString>

namespace app {

// The other party of a one-to-one call.
struct CallPeer {
    qint64 userId = 0;
    QString name;
    QString avatarUrl;
    friend bool operator==(const CallPeer&, const CallPeer&) = default;
};

}  // namespace app
