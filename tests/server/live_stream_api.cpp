/*
 * Turns a finite set of recorded segments into an endless HLS stream. setDir reads the loop's file
 * names and durations; livePlaylist maps the time since construction to a running segment number
 * and lists a window from there; serve maps such a number back to a file by taking it modulo the
 * loop's length. Nothing is stored per player, so the clock alone decides what is live.
 */
#include "live_stream_api.h"
#include "tests/support/test_paths.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <cmath>

namespace testserver {

namespace {

// The stream the build made, below the build folder.
QString defaultDir() {
#ifdef QUENLO_TEST_HLS_DEFAULT_DIR
    return testing_support::buildPath(QUENLO_TEST_HLS_DEFAULT_DIR);
#else
    return QString();
#endif
}

// The loop's own (complete) playlist as ffmpeg wrote it: "#EXTINF:<seconds>," then a file name.
QList<LiveStreamApi::Segment> readLoop(const QString& dir) {
    QList<LiveStreamApi::Segment> segments;
    QFile file(QDir(dir).filePath(QLatin1String(LiveStreamApi::kPlaylist)));
    // An empty folder name would make QDir look in the working directory, hence the separate test.
    if (dir.isEmpty() || !file.open(QIODevice::ReadOnly)) return segments;
    // -1 means no duration is waiting. A file name counts only after a positive duration, so a
    // loop that has segments also has a length above zero, which livePlaylist divides by.
    double pending = -1;
    for (const QByteArray& raw : file.readAll().split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.startsWith(QLatin1String("#EXTINF:"))) {
            // Skips the 8 characters of the tag and stops at the comma: "#EXTINF:2.000," gives
            // 2.0. Text that is no number gives 0, and its file is then left out.
            pending = line.mid(8).section(QLatin1Char(','), 0, 0).toDouble();
        } else if (!line.isEmpty() && !line.startsWith(QLatin1Char('#')) && pending > 0) {
            segments.append({line, pending});
            pending = -1;
        }
    }
    return segments;
}

}  // namespace

LiveStreamApi::LiveStreamApi() {
    // A variable that is set but empty counts as unset.
    const QByteArray fromEnv = qgetenv(kDirEnv);
    setDir(fromEnv.isEmpty() ? defaultDir() : QString::fromLocal8Bit(fromEnv));
    started_.start();
}

void LiveStreamApi::setDir(const QString& dir) {
    dir_ = dir;
    // An unreadable folder leaves no segments, and serve then answers 404. The clock is not
    // restarted here.
    segments_ = readLoop(dir);
    loopSeconds_ = 0;
    targetSeconds_ = 0;
    for (const Segment& s : segments_) {
        loopSeconds_ += s.seconds;
        targetSeconds_ = std::max(targetSeconds_, s.seconds);
    }
}

void LiveStreamApi::install(RestRouter& router) {
    router.add("GET", "/live/{id}/{name}", RestRouter::Access::Public,
               [this](const RestRequest& r) { return serve(r); });
}

QByteArray LiveStreamApi::livePlaylist(qint64 elapsedMs) const {
    const qsizetype count = segments_.size();
    if (count == 0) return {};
    // Which segment of the endless sequence is live now.
    const qint64 loops = qint64(double(elapsedMs) / 1000.0 / loopSeconds_);
    double intoLoop = double(elapsedMs) / 1000.0 - double(loops) * loopSeconds_;
    qint64 first = loops * count;
    // Walks to the segment playing now. With durations 2, 2 and 1 at 12000 ms: two loops are done,
    // 2.0 s remain and first is 6; segment 0 uses up those 2.0 s, so first becomes 7. The list is
    // s7, s8, s9, with the discontinuity before s9.
    for (qsizetype i = 0; i < count && intoLoop >= segments_[i].seconds; ++i) {
        intoLoop -= segments_[i].seconds;
        ++first;
    }
    QByteArray text = "#EXTM3U\n#EXT-X-VERSION:3\n";
    // The tag takes a whole number; rounding up keeps it from falling below the longest segment,
    // so 2.4 gives 3.
    text += "#EXT-X-TARGETDURATION:" + QByteArray::number(int(std::ceil(targetSeconds_))) + "\n";
    text += "#EXT-X-MEDIA-SEQUENCE:" + QByteArray::number(first) + "\n";
    for (qint64 n = first; n < first + kWindow; ++n) {
        const Segment& s = segments_[n % count];
        if (n > first && n % count == 0) text += "#EXT-X-DISCONTINUITY\n";
        text += "#EXTINF:" + QByteArray::number(s.seconds, 'f', 3) + ",\n";
        text += "s" + QByteArray::number(n) + ".ts\n";
    }
    return text;
}

RestReply LiveStreamApi::serve(const RestRequest& request) const {
    const QString name = request.params.value(QStringLiteral("name"));
    // Also keeps the modulo below from dividing by zero.
    if (segments_.isEmpty()) return RestReply::bytes("no live stream", "text/plain", 404);
    if (name == QLatin1String(kPlaylist))
        return RestReply::bytes(livePlaylist(started_.elapsed()), "application/vnd.apple.mpegurl");
    // Twelve digits at most always fit a qint64, so the conversion below cannot overflow.
    static const QRegularExpression kSegment(QStringLiteral("^s([0-9]{1,12})\\.ts$"));
    const QRegularExpressionMatch match = kSegment.match(name);
    if (!match.hasMatch()) return RestReply::bytes("not found", "text/plain", 404);
    const qint64 n = match.captured(1).toLongLong();
    // Only the loop's own files, by index: nothing from the request reaches the path.
    QFile file(QDir(dir_).filePath(segments_[n % segments_.size()].file));
    if (!file.open(QIODevice::ReadOnly)) return RestReply::bytes("not found", "text/plain", 404);
    return RestReply::bytes(file.readAll(), "video/mp2t");
}

}  // namespace testserver
