#include "core/storage/own_folders.h"

#include <QDir>
#include <QStandardPaths>
#include <QtConcurrent>

#include "engine/storage/private_files.h"

namespace app {

namespace {

// The folder just below |generic| that holds |own| (the organisation's), or |own| itself when it
// lies elsewhere.
QString topBelow(const QString& own, const QString& generic) {
    if (own.isEmpty() || generic.isEmpty()) return own;
    const QString relative = QDir(generic).relativeFilePath(own);
    if (relative == QLatin1String(".") || relative.startsWith(QLatin1String("..")) ||
        QDir::isAbsolutePath(relative))
        return own;
    return QDir(generic).filePath(relative.section(QLatin1Char('/'), 0, 0));
}

}  // namespace

QStringList OwnFolders::roots() {
    using Paths = QStandardPaths;
    QStringList roots;
    const auto add = [&roots](const QString& root) {
        if (!root.isEmpty() && !roots.contains(root)) roots << root;
    };
    add(topBelow(Paths::writableLocation(Paths::AppDataLocation),
                 Paths::writableLocation(Paths::GenericDataLocation)));
    add(topBelow(Paths::writableLocation(Paths::CacheLocation),
                 Paths::writableLocation(Paths::GenericCacheLocation)));
    return roots;
}

QString OwnFolders::updateFolder() {
#ifdef Q_OS_WIN
    return {};  // the user's temporary folder, which is not the client's
#else
    const QString genericCache =
        QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    return genericCache.isEmpty() ? QString() : genericCache + QStringLiteral("/quenlo");
#endif
}

QFuture<void> OwnFolders::narrowLeftovers() {
    const QStringList tops = roots();
    // The tops first: once they are narrowed nothing below them is in others' reach.
    for (const QString& top : tops) engine::private_files::narrow(top);
    // What is staged there keeps the program's own modes for the installer to copy.
    engine::private_files::narrow(updateFolder());
    return QtConcurrent::run([tops] {
        for (const QString& top : tops) engine::private_files::narrowTree(top);
    });
}

}  // namespace app
