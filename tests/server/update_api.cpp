/*
 * Answers the update manifest through the REST router, and the package and its signature through a
 * separate raw TCP listener that packageUrl() starts. accept() gathers the request head of each
 * connection, then answerSignature() or answer() writes one response and closes. answer() follows
 * the settings in package_, and the broken_ flag carries over between requests, so one cut
 * transfer can change what the next request gets until setPackage() clears it.
 */
#include "update_api.h"

#include "api_codes.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <memory>

namespace testserver {

namespace {

const QStringList& platforms() {
    static const QStringList names{QStringLiteral("windows"), QStringLiteral("linux")};
    return names;
}

QByteArray statusLine(int status) {
    const QByteArray reason = status == 200 ? "OK" : status == 404 ? "Not Found" : "Error";
    return "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason + "\r\n";
}

}  // namespace

UpdateApi::UpdateApi() {
    // Both keys exist from the start, without a manifest: latest() tells an unknown platform (an
    // error) from one with nothing published (null) by whether the key is there.
    for (const QString& platform : platforms()) latest_.insert(platform, std::nullopt);
}

UpdateApi::~UpdateApi() = default;

void UpdateApi::install(RestRouter& router) {
    router.add("GET", "/app/version/latest", RestRouter::Access::Public,
               [this](const RestRequest& r) { return latest(r); });
}

void UpdateApi::setLatest(const QString& platform, std::optional<QJsonObject> data) {
    latest_.insert(platform, std::move(data));
}

void UpdateApi::setLatest(std::optional<QJsonObject> data) {
    for (const QString& platform : platforms()) latest_.insert(platform, data);
}

void UpdateApi::publish(int versionCode, const QString& versionName, bool forceUpdate,
                        const QString& releaseNotes) {
    // The size below is taken from package_ at this moment, so setPackage() has to come before
    // publish(); a package set later leaves the old "file_size" in the manifest.
    const QString url = packageUrl();
    for (const QString& platform : platforms()) {
        latest_.insert(platform, QJsonObject{{"platform", platform},
                                             {"version_name", versionName},
                                             {"version_code", versionCode},
                                             {"download_url", url},
                                             {"file_size", package_.bytes.size()},
                                             {"release_notes", releaseNotes},
                                             {"force_update", forceUpdate ? 1 : 0}});
    }
}

RestReply UpdateApi::latest(const RestRequest& request) const {
    const QString platform = request.query.queryItemValue(QStringLiteral("platform"));
    if (!latest_.contains(platform))
        return RestReply::error(api_codes::kInvalidParams, QStringLiteral("unknown platform"));
    const std::optional<QJsonObject>& data = latest_.value(platform);
    return RestReply::ok(data ? QJsonValue(*data) : QJsonValue(QJsonValue::Null));
}

void UpdateApi::setPackage(Package package) {
    package_ = std::move(package);
    // Lets the new package's breakAfter cut a transfer again. The request counts and the recorded
    // ranges carry on.
    broken_ = false;
}

QString UpdateApi::packageUrl() {
    if (!packages_) {
        packages_ = new QTcpServer(this);
        packages_->listen(QHostAddress::LocalHost, 0);
        connect(packages_, &QTcpServer::newConnection, this, &UpdateApi::accept);
    }
    return QStringLiteral("http://127.0.0.1:%1%2")
        .arg(packages_->serverPort())
        .arg(QLatin1String(kPackagePath));
}

void UpdateApi::accept() {
    while (QTcpSocket* socket = packages_->nextPendingConnection()) {
        // Shared with the handler below because a request head may arrive over several reads.
        auto head = std::make_shared<QByteArray>();
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket, head] {
            if (head->endsWith("\r\n\r\n")) return;  // already answering
            *head += socket->readAll();
            if (head->contains("\r\n\r\n")) {
                // Cutting off whatever follows the blank line makes the head end in it, which is
                // how the check at the top of this handler knows that an answer has begun.
                head->resize(head->indexOf("\r\n\r\n") + 4);
                const QByteArray requestLine = head->left(head->indexOf("\r\n"));
                // Only the signature path is told apart; a request for another path gets the
                // package.
                if (requestLine.split(' ').value(1) == kSignaturePath) {
                    answerSignature(socket);
                } else {
                    answer(socket, *head);
                }
            }
        });
    }
}

void UpdateApi::answerSignature(QTcpSocket* socket) {
    ++signatureRequests_;
    // A signature that is set but empty still answers 200, with an empty body; only an unset one
    // gives 404.
    const int status = signature_ ? 200 : 404;
    const QByteArray body = signature_.value_or(QByteArrayLiteral("no signature"));
    socket->write(statusLine(status) + "Content-Type: application/octet-stream\r\nContent-Length: " +
                  QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
    socket->disconnectFromHost();
}

namespace {

QByteArray headerValue(const QByteArray& head, const QByteArray& name) {
    // Splitting at '\n' leaves a '\r' on each value, which trimmed() removes. |name| must be given
    // in lower case, and the first matching header wins.
    for (const QByteArray& line : head.split('\n')) {
        const int colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).trimmed().toLower() == name)
            return line.mid(colon + 1).trimmed();
    }
    return {};
}

}  // namespace

void UpdateApi::answer(QTcpSocket* socket, const QByteArray& head) {
    ++packageRequests_;
    // A copy, so a chunked transfer keeps sending the same bytes if setPackage() is called while
    // it runs.
    Package package = package_;
    if (broken_ && !package.replacedAfterBreak.isEmpty()) package.bytes = package.replacedAfterBreak;
    const QByteArray range = headerValue(head, "range");
    ranges_ << range;
    if (package.httpStatus != 200) {
        const QByteArray body = "no package";
        socket->write(statusLine(package.httpStatus) + "Content-Type: text/plain\r\nContent-Length: " +
                      QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
        socket->disconnectFromHost();
        return;
    }
    // Derived from the bytes being served, so a file swapped in after a break normally gets a new
    // tag. A client resuming with the old tag in If-Range then receives the new file from its
    // start.
    const QByteArray etag = '"' + QByteArray::number(qHash(package.bytes), 16) + '"';
    const qsizetype size = package.bytes.size();
    qsizetype from = 0;
    const QByteArray ifRange = headerValue(head, "if-range");
    // Only the open-ended form "bytes=N-" is honoured; other ranges, or an If-Range that does not
    // match, leave |from| at 0 and get the whole file.
    if (package.ranges && range.startsWith("bytes=") && range.endsWith('-') &&
        (ifRange.isEmpty() || ifRange == etag || !package.honoursIfRange)) {
        bool ok = false;
        // Drops the six characters of "bytes=" and the final '-': "bytes=100-" has 10 characters,
        // so mid(6, 3) gives "100".
        from = range.mid(6, range.size() - 7).toLongLong(&ok);
        if (!ok) from = 0;
        // A client that already holds the full file lands here: with 500 bytes, "bytes=500-" is
        // past the last offset, 499.
        if (from >= size) {
            socket->write(statusLine(416) + "Content-Range: bytes */" + QByteArray::number(size) +
                          "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
            socket->disconnectFromHost();
            return;
        }
    }
    // "bytes=0-" asks for everything and so gets a plain 200, not a 206.
    QByteArray headers =
        (from > 0 ? statusLine(206) + "Content-Range: bytes " + QByteArray::number(from) + '-' +
                        QByteArray::number(size - 1) + '/' + QByteArray::number(size) + "\r\n"
                  : statusLine(200)) +
        "Content-Type: application/zip\r\nConnection: close\r\n";
    if (package.sendEtag) headers += "ETag: " + etag + "\r\n";
    if (package.ranges) headers += "Accept-Ranges: bytes\r\n";
    if (package.sendLength)
        headers += "Content-Length: " + QByteArray::number(size - from) + "\r\n";
    socket->write(headers + "\r\n");
    // Where this transfer ends: the whole body, or the one broken transfer's cut, where the
    // connection closes short of the length announced.
    qsizetype end = size;
    // The cut is counted from where this transfer starts, not from the start of the file. With
    // 1000 bytes, |from| 300 and breakAfter 200, it ends at offset 500; from 900, qMin() lets the
    // remaining 100 through whole.
    if (package.breakAfter > 0 && (!broken_ || package.breakEveryTransfer)) {
        broken_ = true;
        end = qMin(size, from + package.breakAfter);
    }
    if (package.chunkSize <= 0) {
        socket->write(package.bytes.mid(from, end - from));
        socket->disconnectFromHost();  // before the length it announced when |end| is the cut
        return;
    }
    // An offset into the file, like |end|, not a count of bytes sent, so a resumed transfer starts
    // at |from|.
    auto sent = std::make_shared<qsizetype>(from);
    // Owned by the socket, so it goes when the socket is deleted after disconnecting.
    auto* timer = new QTimer(socket);
    QPointer<QTcpSocket> guard(socket);
    // A planned close, at a cut too, comes after |sent| has reached |end| and is not counted. This
    // handler covers chunked transfers only; a body written at once returned above.
    connect(socket, &QTcpSocket::disconnected, this, [this, sent, end] {
        if (*sent < end) ++aborted_;
    });
    connect(timer, &QTimer::timeout, socket, [guard, timer, sent, package, end] {
        if (!guard || guard->state() != QAbstractSocket::ConnectedState) return timer->stop();
        // The last piece may be shorter: with |end| 1000, 900 sent and chunks of 300, it is 100
        // bytes.
        const qsizetype piece = qMin<qsizetype>(package.chunkSize, end - *sent);
        guard->write(package.bytes.mid(*sent, piece));
        *sent += piece;
        if (*sent >= end) {
            timer->stop();
            guard->disconnectFromHost();
        }
    });
    // The headers are already written, but the first chunk waits one full interval.
    timer->start(package.chunkIntervalMs);
}

}  // namespace testserver
