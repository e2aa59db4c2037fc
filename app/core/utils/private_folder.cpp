/*
 * Creates folders and files with owner-only permissions and reports failure by throwing. An
 * existing folder is accepted once it passes the checks, while an existing file is removed and
 * made anew.
 */
#include "core/utils/private_folder.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <stdexcept>

#if !defined(Q_OS_WIN)
#include <unistd.h>
#endif

namespace app::private_folder {

void ensure(const QString& path) {
    if (path.isEmpty() || !QDir().mkpath(path))
        throw std::runtime_error("cannot create " + path.toStdString());
    const QFileInfo info(path);
    // isDir() follows links, so a link to a folder needs its own test. This comes before
    // setPermissions(), which would act on the link's target.
    bool ours = info.isDir() && !info.isSymLink();
#if !defined(Q_OS_WIN)
    ours = ours && info.ownerId() == ::getuid();
#endif
    if (!ours || !QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                  QFileDevice::ExeOwner))
        throw std::runtime_error("not a private folder: " + path.toStdString());
}

void writeNewFile(const QString& path, const QByteArray& bytes) {
    // Removing a link removes the link itself; the new file is then made only where nothing is.
    if (QFileInfo(path).isSymLink() || QFileInfo::exists(path)) QFile::remove(path);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        throw std::runtime_error(file.errorString().toStdString());
    // The mode is narrowed before any bytes go in, and flush() lets a late write error count as
    // failure.
    const bool written = file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) &&
                         file.write(bytes) == bytes.size() && file.flush();
    // Read before close(), which resets the error text.
    const QString error = file.errorString();
    file.close();
    if (!written) {
        QFile::remove(path);
        throw std::runtime_error(error.toStdString());
    }
}

}  // namespace app::private_folder
