#pragma once

#include <QString>

namespace app {

// The running program's version as the build stamped it: "4.0.11+86", the build number after "+".
QString appVersionText();

// The build number of |versionText| (the part after "+", in decimal), or 0 when there is none.
int buildNumberOf(const QString& versionText);

// The build number of the running program; update checks compare it with the server's.
int runningBuildNumber();

}  // namespace app
