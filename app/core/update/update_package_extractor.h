#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include "core/update/installer/install_layout.h"

namespace app {

// Unpacks an update package (a ZIP archive in memory) into the staging folder. Every name is
// checked before anything is written, so a refused package leaves nothing behind.
class UpdatePackageExtractor {
public:
    struct Result {
        bool ok = false;
        bool badPackage = false;  // refused names or an unreadable archive; else |error| is an I/O failure
        QString error;
        int osCode = 0;
        bool diskFull = false;  // an I/O failure because the disk (or the user's quota) is full
        int entryCount = 0;
        QStringList files;  // the manifest: every file written, relative, with "/" separators
    };

    static Result extract(const QByteArray& archive, const QString& stagingFolder, installer::HostKind host);
};

}  // namespace app
