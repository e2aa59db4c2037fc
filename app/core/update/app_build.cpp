/*
 * Takes the decimal number after the last "+" of the stamped version text: "4.0.11+86" gives 86,
 * while "4.0.11", "4.0.11+x" and "4.0.11+-5" all give 0.
 */
#include "core/update/app_build.h"

#ifndef QUENLO_VERSION_TEXT
#define QUENLO_VERSION_TEXT "0.0.0+0"
#endif

namespace app {

QString appVersionText() {
    return QStringLiteral(QUENLO_VERSION_TEXT);
}

int buildNumberOf(const QString& versionText) {
    const qsizetype plus = versionText.lastIndexOf(u'+');
    if (plus < 0) return 0;
    bool ok = false;
    const int number = versionText.mid(plus + 1).toInt(&ok, 10);
    return ok && number >= 0 ? number : 0;
}

int runningBuildNumber() {
    return buildNumberOf(appVersionText());
}

}  // namespace app
