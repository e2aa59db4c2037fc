#include "core/network/tls_warm_up.h"

#include <QSslSocket>
#include <QtConcurrent>

namespace app {

QFuture<void> warmUpTlsBackend() {
    // The backend's loading is guarded by Qt's own locks, as it must be: the network thread of
    // every QNetworkAccessManager uses it too.
    return QtConcurrent::run([] { (void)QSslSocket::supportsSsl(); });
}

}  // namespace app
