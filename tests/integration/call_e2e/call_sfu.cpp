/*
 * Starts the media test server as a child process with a fresh key pair and learns its address
 * from its output. If that fails, error_ says why and settings_ stays unset; the destructor ends
 * the process.
 */
#include "call_sfu.h"
#include "tests/support/test_paths.h"

#include <QElapsedTimer>
#include <QRandomGenerator>

namespace {

constexpr int kStartTimeoutMs = 10000;

// Gives two digits per byte, so 4 bytes make 8 characters.
QString randomHex(int bytes) {
    QByteArray raw(bytes, '\0');
    for (char& c : raw) c = static_cast<char>(QRandomGenerator::system()->bounded(256));
    return QString::fromLatin1(raw.toHex());
}

}  // namespace

CallSfu::CallSfu(SfuIce ice) : process_(std::make_unique<QProcess>()) {
    const QString key = QStringLiteral("call-") + randomHex(4);
    const QString secret = randomHex(24);
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("SFU_API_KEY"), key);
    env.insert(QStringLiteral("SFU_API_SECRET"), secret);
    process_->setProcessEnvironment(env);
    // Error output bypasses the parsed standard output.
    process_->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_->start(testing_support::buildPath(QUENLO_TEST_SFU), sfuServeArguments(ice));
    if (!process_->waitForStarted(kStartTimeoutMs)) {
        error_ = QStringLiteral("cannot start the media test server: ") + process_->errorString();
        return;
    }
    QElapsedTimer timer;
    timer.start();
    QByteArray out;
    while (timer.elapsed() < kStartTimeoutMs && process_->state() == QProcess::Running) {
        process_->waitForReadyRead(100);
        // Output can arrive in pieces, so it is collected until the whole line is there.
        out += process_->readAllStandardOutput();
        const qsizetype at = out.indexOf("SFU_LISTENING ");
        const qsizetype end = out.indexOf('\n', at);
        // The marker is 14 characters long: for "SFU_LISTENING host:80" the newline is at 21, and
        // mid(14, 7) yields "host:80".
        if (at >= 0 && end > at) {
            settings_ = {QStringLiteral("ws://") +
                             QString::fromLatin1(out.mid(at + 14, end - at - 14)).trimmed(),
                         key, secret};
            return;
        }
    }
    error_ = QStringLiteral("the media test server did not start");
}

CallSfu::~CallSfu() {
    if (process_->state() == QProcess::Running) {
        process_->terminate();
        // Killed only if it has not ended within 3 seconds.
        if (!process_->waitForFinished(3000)) process_->kill();
        process_->waitForFinished(1000);
    }
}
