#include "engine/storage/private_files.h"

#include <QByteArray>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringList>
#include <stdexcept>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace engine::private_files {

namespace {

constexpr QFileDevice::Permissions kFolderMode =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
constexpr QFileDevice::Permissions kFileMode = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

#ifdef Q_OS_UNIX
constexpr mode_t kOthersBits = S_IRWXG | S_IRWXO;

bool narrowOpen(int fd) {
    struct stat status {};
    if (fd < 0 || ::fstat(fd, &status) != 0) return false;
    if ((status.st_mode & kOthersBits) == 0) return true;
    return ::fchmod(fd, status.st_mode & 07777 & ~kOthersBits) == 0;
}
#endif

bool isOwnFolder(const QString& path) {
    const QFileInfo info(path);
    if (!info.isDir() || info.isSymLink()) return false;
#ifdef Q_OS_UNIX
    return info.ownerId() == ::getuid();
#else
    return true;
#endif
}

}  // namespace

bool makeFolder(const QString& path, LinkAtFolder link) {
    if (path.isEmpty()) return false;
    const QString target = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    // The folders that are missing, outermost first; a dangling link counts as present, so that
    // mkdir refuses it rather than makes a folder where it points.
    QStringList missing;
    for (QString at = target; !QFileInfo(at).exists() && !QFileInfo(at).isSymLink();) {
        missing.prepend(at);
        const QString up = QFileInfo(at).absolutePath();
        if (up == at) break;
        at = up;
    }
    for (const QString& folder : missing) {
        // Made 0700, which the umask may narrow; another thread making it meanwhile is as good.
        if (!QDir().mkdir(folder, kFolderMode) && !QFileInfo(folder).isDir()) return false;
    }
    const QString real =
        link == LinkAtFolder::followed ? QFileInfo(target).canonicalFilePath() : target;
    return !real.isEmpty() && isOwnFolder(real) && narrow(real);
}

void ensureFolder(const QString& path, LinkAtFolder link) {
    if (!makeFolder(path, link)) throw std::runtime_error("not a private folder: " + path.toStdString());
}

bool open(QFile& file, QIODevice::OpenMode mode) {
    if (!file.open(mode, kFileMode)) return false;
#ifdef Q_OS_UNIX
    // An existing file keeps its modes on open: narrowed here.
    if (!narrowOpen(file.handle())) {
        file.close();
        return false;
    }
#endif
    return true;
}

bool open(QSaveFile& file, QIODevice::OpenMode mode) {
    // The temporary file takes the replaced file's modes, or 0666 less the umask when there is none.
    if (!file.open(mode)) return false;
#ifdef Q_OS_UNIX
    if (!narrowOpen(file.handle())) {
        file.cancelWriting();
        return false;
    }
#endif
    return true;
}

void writeNewFile(const QString& path, const QByteArray& bytes) {
    // Removing a link removes the link itself; the new file is then made only where nothing is.
    if (QFileInfo(path).isSymLink() || QFileInfo::exists(path)) QFile::remove(path);
    QFile file(path);
    if (!open(file, QIODevice::WriteOnly | QIODevice::NewOnly))
        throw std::runtime_error(file.errorString().toStdString());
    const bool written = file.write(bytes) == bytes.size() && file.flush();
    const QString error = file.errorString();
    file.close();
    if (!written) {
        QFile::remove(path);
        throw std::runtime_error(error.toStdString());
    }
}

bool narrow(const QString& path) {
#ifdef Q_OS_UNIX
    struct stat status {};
    const QByteArray name = QFile::encodeName(path);
#ifdef O_PATH
    // The name is looked at once: the modes are read from and changed on what was found there, so
    // that a link swapped in meanwhile is never followed.
    const int fd = ::open(name.constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return ::lstat(name.constData(), &status) != 0;  // nothing there is no failure
    bool narrowed = true;
    if (::fstat(fd, &status) != 0) {
        narrowed = false;
    } else if (!S_ISLNK(status.st_mode) && (status.st_mode & kOthersBits) != 0) {
        const QByteArray handle = "/proc/self/fd/" + QByteArray::number(fd);
        narrowed = ::chmod(handle.constData(), status.st_mode & 07777 & ~kOthersBits) == 0;
    }
    ::close(fd);
    return narrowed;
#else
    if (::lstat(name.constData(), &status) != 0) return true;
    if (S_ISLNK(status.st_mode) || (status.st_mode & kOthersBits) == 0) return true;
    return ::fchmodat(AT_FDCWD, name.constData(), status.st_mode & 07777 & ~kOthersBits,
                      AT_SYMLINK_NOFOLLOW) == 0;
#endif
#else
    Q_UNUSED(path);
    return true;
#endif
}

void narrowTree(const QString& root) {
    const QFileInfo info(root);
    if (info.isSymLink() || !info.isDir()) {
        narrow(root);
        return;
    }
    // The folder first: what lies below is out of others' reach while it is walked.
    narrow(root);
    QDirIterator entries(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                         QDirIterator::Subdirectories);
    while (entries.hasNext()) narrow(entries.next());
}

}  // namespace engine::private_files
