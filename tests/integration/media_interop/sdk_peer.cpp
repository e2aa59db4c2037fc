/*
 * Runs a LiveKit peer script under node as a child process and talks to it in lines of JSON. The
 * constructor passes server, keys, room and identity through the environment; after that, commands
 * go to the child's standard input and its standard output is split into events and log text.
 * Tests wait on the collected events, which stay in the list for the life of the object. Closing
 * the child's input, or the leave command, ends it.
 */
#include "sdk_peer.h"

#include "tests/integration/media_livekit/sfu_process.h"
#include "tests/support/await.h"
#include "tests/support/child_process.h"
#include "tests/support/test_paths.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QStandardPaths>

namespace {

constexpr int kStartTimeoutMs = 10000;
constexpr int kLeaveTimeoutMs = 10000;

}  // namespace

QString SdkPeer::installDir() {
    return testing_support::buildPath(QUENLO_INTEROP_SDK_DIR);
}

QString SdkPeer::unavailableReason(bool* unreachable) {
    *unreachable = false;
    const QDir dir(installDir());
    QFile marker(dir.filePath(QStringLiteral("sdk-unavailable")));
    // The marker's own text is the reason, and it is looked at first: where it exists, the checks
    // below would only report the packages as not installed and hide the cause.
    if (marker.open(QIODevice::ReadOnly)) {
        *unreachable = true;
        return QString::fromUtf8(marker.readAll()).trimmed();
    }
    if (!dir.exists(QStringLiteral("node_modules/@livekit/rtc-node/package.json")))
        return QStringLiteral("the LiveKit Node SDK is not installed in ") + dir.path() +
               QStringLiteral(" (build the media_interop_sdk target)");
    if (!dir.exists(QStringLiteral("peer.mjs")))
        return QStringLiteral("peer.mjs is missing from ") + dir.path();
    return {};
}

QString SdkPeer::browserUnavailableReason(bool* unreachable) {
    // The browser peer needs everything the Node peer does, so that check runs first and also sets
    // unreachable. The reasons added below leave it false, which makes them failures and not
    // skips.
    if (QString why = unavailableReason(unreachable); !why.isEmpty()) return why;
    const QDir dir(installDir());
    if (!dir.exists(QStringLiteral("node_modules/livekit-client/dist/livekit-client.umd.js")))
        return QStringLiteral("the LiveKit JavaScript client is not installed in ") + dir.path();
    if (!dir.exists(QStringLiteral("browser_peer.mjs")))
        return QStringLiteral("browser_peer.mjs is missing from ") + dir.path();
    if (QStandardPaths::findExecutable(QStringLiteral("chromium")).isEmpty())
        return QStringLiteral("no chromium on the PATH (Debian's chromium package)");
    return {};
}

SdkPeer::SdkPeer(const SfuProcess& sfu, const Options& options)
    : process_(std::make_unique<QProcess>()), identity_(options.identity) {
    // setProcessEnvironment replaces the whole environment, so it starts from the test's own; the
    // child keeps PATH and the like, and the peer's variables are added on top.
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LIVEKIT_URL"), sfu.url());
    env.insert(QStringLiteral("SFU_API_KEY"), QString::fromLatin1(sfu.apiKey()));
    env.insert(QStringLiteral("SFU_API_SECRET"), QString::fromLatin1(sfu.apiSecret()));
    env.insert(QStringLiteral("ROOM"), options.room);
    env.insert(QStringLiteral("IDENTITY"), options.identity);
    // An empty size is sent as the word none, so the script gets a value either way.
    env.insert(QStringLiteral("VIDEO_SIZE"),
               options.videoSize.isEmpty() ? QStringLiteral("none") : options.videoSize);
    process_->setProcessEnvironment(env);
    process_->setWorkingDirectory(installDir());
    // The SDK's own log goes to the test's output.
    process_->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    testing_support::killWithParent(*process_);
    QObject::connect(process_.get(), &QProcess::readyReadStandardOutput, [this] { readLines(); });
    process_->start(QStringLiteral("node"),
                    {QDir(installDir()).filePath(options.script)});
    // A failed start does not throw. The reason is put in the log, and a later waitFor then runs
    // into its time-out and returns an empty object.
    if (!process_->waitForStarted(kStartTimeoutMs))
        log_ += QStringLiteral("cannot start node: ") + process_->errorString();
}

SdkPeer::~SdkPeer() {
    // Nothing is left to do after leave() or a crash, as the process is then no longer running.
    if (process_->state() == QProcess::Running) {
        // Closing its input makes the peer leave; a peer that hangs is ended.
        process_->closeWriteChannel();
        // The peer has ten seconds to go by itself before it is killed. The wait below collects a
        // killed process and returns at once for one that has already ended.
        if (!process_->waitForFinished(kLeaveTimeoutMs)) process_->kill();
        process_->waitForFinished(1000);
    }
}

// Output arrives in pieces of any size, so an unfinished line stays in pending_ for the next call.
// If one read ends in the middle of a second event, the first is stored now and the second once
// its newline has come.
void SdkPeer::readLines() {
    pending_ += process_->readAllStandardOutput();
    for (int end = pending_.indexOf('\n'); end >= 0; end = pending_.indexOf('\n')) {
        const QByteArray line = pending_.left(end);
        pending_.remove(0, end + 1);
        // A line that is not a JSON object parses to an empty one, has no "event" key and so lands
        // in the log.
        const QJsonObject event = QJsonDocument::fromJson(line).object();
        if (event.contains(QStringLiteral("event")))
            events_.append(event);
        else
            log_ += QString::fromUtf8(line) + QLatin1Char('\n');
    }
}

// Searches from the oldest event at every poll and takes nothing out, so an event that came before
// the call counts too. Calling it twice with the same arguments gives the same event again; use
// match to tell repeats apart.
QJsonObject SdkPeer::waitFor(const QString& name,
                             const std::function<bool(const QJsonObject&)>& match,
                             std::chrono::milliseconds timeout) {
    QJsonObject found;
    testing_support::waitUntil(
        [&] {
            readLines();
            for (const auto& e : events_) {
                if (e.value(QStringLiteral("event")).toString() == name && (!match || match(e))) {
                    found = e;
                    return true;
                }
            }
            return false;
        },
        timeout);
    return found;
}

// Only what readLines has collected so far; this neither reads nor waits.
QList<QJsonObject> SdkPeer::events(const QString& name) const {
    QList<QJsonObject> out;
    for (const auto& e : events_) {
        if (e.value(QStringLiteral("event")).toString() == name) out.append(e);
    }
    return out;
}

void SdkPeer::publishData(const QString& payload, const QString& topic, bool reliable) {
    const QJsonObject command{{QStringLiteral("cmd"), QStringLiteral("data")},
                              {QStringLiteral("payload"), payload},
                              {QStringLiteral("topic"), topic},
                              {QStringLiteral("reliable"), reliable}};
    // The newline ends the command. Compact JSON holds none itself, as a line break in the payload
    // is written as an escape, so each command stays on one line.
    process_->write(QJsonDocument(command).toJson(QJsonDocument::Compact) + '\n');
}

void SdkPeer::leave() {
    process_->write(R"({"cmd":"leave"})"
                    "\n");
    testing_support::waitUntil([&] { return process_->state() != QProcess::Running; },
                               std::chrono::milliseconds(kLeaveTimeoutMs));
    // Collects what the peer printed just before it ended.
    readLines();
}
