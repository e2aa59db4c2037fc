#include "main/single_instance.h"

#include <QCoreApplication>
#include <QCoroLocalSocket>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>
#include <QTimer>
#include <memory>

#include "engine/async/sleep.h"
#include "engine/storage/private_files.h"

namespace app {

namespace {

constexpr int kMaxLine = 64;
constexpr std::chrono::milliseconds kConnectTimeout{1000};

// Held for the rest of the process; the system drops it with the process, and a lock whose
// process is gone counts as free.
QLockFile* gHeldLock = nullptr;

// Answers every later start: it asks with one line and gets one back once the window is shown.
void listen(const QString& name, std::function<void()> activate) {
    auto* server = new QLocalServer(QCoreApplication::instance());
    server->setSocketOptions(QLocalServer::UserAccessOption);
    // A socket file left by a client that crashed would refuse the name.
    QLocalServer::removeServer(name);
    if (!server->listen(name)) {
        qWarning().noquote() << "[Main] later starts cannot reach this client:"
                             << server->errorString();
        delete server;
        return;
    }
    QObject::connect(server, &QLocalServer::newConnection, server, [server, activate] {
        while (QLocalSocket* socket = server->nextPendingConnection()) {
            QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            QObject::connect(socket, &QLocalSocket::readyRead, socket, [socket, activate] {
                if (!socket->canReadLine()) {
                    if (socket->bytesAvailable() > kMaxLine) socket->abort();
                    return;
                }
                const QByteArray line = socket->readLine(kMaxLine).trimmed();
                if (line != SingleInstance::kActivate) {
                    socket->abort();
                    return;
                }
                qInfo().noquote() << "[Main] another start asked for this client's window";
                if (activate) activate();
                socket->write(QByteArray(SingleInstance::kActivated) + '\n');
                socket->flush();
                socket->disconnectFromServer();
            });
        }
    });
}

// One try at the running client: true once it answered.
QCoro::Task<bool> askToShow(QString name, std::chrono::milliseconds timeout) {
    auto socket = std::make_unique<QLocalSocket>();
    auto coSocket = qCoro(*socket);
    if (!co_await coSocket.connectToServer(name, QIODevice::ReadWrite, kConnectTimeout))
        co_return false;
    socket->write(QByteArray(SingleInstance::kActivate) + '\n');
    socket->flush();
    const QDeadlineTimer deadline(timeout);
    while (!socket->canReadLine()) {
        const qint64 left = deadline.remainingTime();
        if (left <= 0) co_return false;
        if (!co_await coSocket.waitForReadyRead(std::chrono::milliseconds(left))) co_return false;
    }
    co_return socket->readLine(kMaxLine).trimmed() == SingleInstance::kActivated;
}

}  // namespace

QString SingleInstance::lockPath(const QString& prefsPath) {
    return QFileInfo(prefsPath).absoluteDir().filePath(QStringLiteral("client.lock"));
}

QString SingleInstance::serverName(const QString& prefsPath) {
    const QByteArray hash = QCryptographicHash::hash(
        QFileInfo(prefsPath).absoluteFilePath().toUtf8(), QCryptographicHash::Sha256);
    const QString base =
        QStringLiteral("quenlo-client-") + QString::fromLatin1(hash.toHex().left(24));
#ifdef Q_OS_UNIX
    // The per-user runtime folder is readable by this user only.
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (!runtime.isEmpty() && QDir(runtime).exists()) return QDir(runtime).filePath(base);
#endif
    return base;
}

QCoro::Task<SingleInstance::Claim> SingleInstance::claim(QString prefsPath,
                                                         std::function<void()> activate) {
    engine::private_files::makeFolder(QFileInfo(prefsPath).absolutePath(),
                                      engine::private_files::LinkAtFolder::followed);
    auto lock = std::make_unique<QLockFile>(lockPath(prefsPath));
    lock->setStaleLockTime(0);
    const QString name = serverName(prefsPath);
    // QLockFile makes the lock with the modes the umask leaves; once held it is the user's alone.
    const auto hold = [&lock] {
        engine::private_files::narrow(lock->fileName());
        gHeldLock = lock.release();
    };
    if (lock->tryLock(0)) {
        hold();
        listen(name, std::move(activate));
        co_return Claim::first;
    }
    if (lock->error() != QLockFile::LockFailedError) {
        // No lock can be taken at all (an unwritable folder): run rather than refuse to start.
        qWarning().noquote() << "[Main] the client lock cannot be taken; running without it";
        co_return Claim::first;
    }
    const QDeadlineTimer deadline(kHandOverTimeout);
    while (!deadline.hasExpired()) {
        if (co_await askToShow(name, std::chrono::milliseconds(deadline.remainingTime())))
            co_return Claim::handedOver;
        // The running client may not listen yet; or it ended meanwhile, and this start is the
        // client.
        if (lock->tryLock(0)) {
            hold();
            listen(name, std::move(activate));
            co_return Claim::first;
        }
        co_await engine::sleepFor(kRetryInterval);
    }
    co_return Claim::noAnswer;
}

}  // namespace app
