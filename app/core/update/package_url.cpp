/*
 * Judges a package URL by host and scheme alone: https passes with any server, http only beside an
 * http server.
 */
#include "core/update/package_url.h"

namespace app {

bool isAllowedPackageUrl(const QUrl& packageUrl, const QUrl& serverBase) {
    if (!packageUrl.isValid() || packageUrl.host().isEmpty()) return false;
    const QString scheme = packageUrl.scheme().toLower();
    if (scheme == QLatin1String("https")) return true;
    return scheme == QLatin1String("http") &&
           serverBase.scheme().toLower() == QLatin1String("http");
}

}  // namespace app
