#pragma once

#include <QUrl>

namespace app {

// Whether an update package may be fetched from |packageUrl|: an absolute https URL with a host,
// or plain http only when the server itself (|serverBase|) is reached over plain http. The package
// replaces the program, so it never travels less protected than the session does.
bool isAllowedPackageUrl(const QUrl& packageUrl, const QUrl& serverBase);

}  // namespace app
