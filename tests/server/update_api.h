#pragma once

#include "rest_router.h"

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <optional>

class QTcpServer;
class QTcpSocket;

namespace testserver {

// The self-update endpoints: "/app/version/latest?platform=windows|linux" and the package file.
// The package is served by a small HTTP listener of its own on 127.0.0.1, so that it can be sent
// slowly in chunks (progress and cancel tests) or without a Content-Length.
class UpdateApi : public QObject {
    Q_OBJECT
public:
    static constexpr auto kPackagePath = "/packages/quenlo_update.zip";
    // The package's detached signature, beside it.
    static constexpr auto kSignaturePath = "/packages/quenlo_update.zip.sig";

    struct Package {
        QByteArray bytes;
        bool sendLength = true;  // Content-Length header; without it the body ends at close
        int chunkSize = 0;       // 0: the whole body at once
        int chunkIntervalMs = 0;
        int httpStatus = 200;
        // Answers "Range: bytes=N-" with 206 and the rest (If-Range against its ETag), as a
        // static file server does.
        bool ranges = true;
        bool sendEtag = true;  // without it the answers name no version of the file
        bool honoursIfRange = true;  // false: a range is served whatever If-Range names
        // The first transfer of the body breaks (the connection closes) after this many bytes; 0:
        // never.
        qsizetype breakAfter = 0;
        // Every transfer breaks so, as behind a proxy that cuts long connections.
        bool breakEveryTransfer = false;
        // Once the broken transfer has happened the file is these bytes instead; empty: unchanged.
        QByteArray replacedAfterBreak;
    };

    UpdateApi();
    ~UpdateApi() override;
    void install(RestRouter& router);

    // The "data" of the manifest for |platform| ("windows" or "linux"); none answers null.
    void setLatest(const QString& platform, std::optional<QJsonObject> data);
    // The same manifest for both platforms.
    void setLatest(std::optional<QJsonObject> data);
    // A manifest for both platforms pointing at packageUrl(), sized by the package.
    void publish(int versionCode, const QString& versionName, bool forceUpdate = false,
                 const QString& releaseNotes = QString());

    void setPackage(Package package);
    const Package& package() const { return package_; }
    // Starts the package listener on first use.
    QString packageUrl();
    int packageRequests() const { return packageRequests_; }
    // The Range header of each package request, empty when it had none.
    const QList<QByteArray>& packageRanges() const { return ranges_; }
    // The signature served at kSignaturePath; none answers 404.
    void setSignature(std::optional<QByteArray> signature) { signature_ = std::move(signature); }
    int signatureRequests() const { return signatureRequests_; }
    // Connections that closed before the whole body was sent (a client that gave up).
    int abortedPackageTransfers() const { return aborted_; }

private:
    RestReply latest(const RestRequest& request) const;
    void accept();
    void answer(QTcpSocket* socket, const QByteArray& head);
    void answerSignature(QTcpSocket* socket);

    QHash<QString, std::optional<QJsonObject>> latest_;
    Package package_;
    QTcpServer* packages_ = nullptr;
    std::optional<QByteArray> signature_;
    int packageRequests_ = 0;
    QList<QByteArray> ranges_;
    bool broken_ = false;  // the one broken transfer has happened
    int signatureRequests_ = 0;
    int aborted_ = 0;
};

}  // namespace testserver
