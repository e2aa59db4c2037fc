/*
 * Serves fixed responses from inside the test process and counts the requests that reach a
 * registered route. The constructor sets up the routes before it listens, and url() then builds
 * addresses from the port it was given. The handlers run from the event loop, so a test has to let
 * events run to get an answer.
 */
#pragma once

#include <QBuffer>
#include <QHttpServer>
#include <QHttpServerResponse>
#include <QImage>
#include <QString>
#include <atomic>

namespace app::testing {

// A loopback HTTP server for pictures: "/red.png" and "/blue.png" answer PNGs, "/missing.png" 404,
// "/broken.png" bytes that are no image. Counts the requests it answered.
class ImageServer {
public:
    ImageServer() {
        route("/red.png", png(Qt::red));
        route("/blue.png", png(Qt::blue));
        server_.route("/missing.png", [this] {
            ++requests_;
            return QHttpServerResponse(QHttpServerResponse::StatusCode::NotFound);
        });
        server_.route("/broken.png", [this] {
            ++requests_;
            return QHttpServerResponse(QByteArray("image/png"), QByteArray("not a picture"));
        });
        // Port 0 asks the system for a free port, so parallel runs do not collide. A failed listen
        // returns 0, which isListening() reports.
        port_ = server_.listen(QHostAddress::LocalHost, 0);
    }

    // Answers |path| with |body| as a PNG.
    void serve(const char* path, QByteArray body) { route(path, std::move(body)); }

    QString url(const char* path) const {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(port_).arg(QLatin1String(path));
    }
    int requests() const { return requests_; }
    bool isListening() const { return port_ != 0; }

    static QByteArray png(QColor color, QSize size = {64, 48}) {
        QImage image(size, QImage::Format_ARGB32);
        image.fill(color);
        return png(image);
    }
    static QByteArray png(const QImage& image) {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        return bytes;
    }

private:
    void route(const char* path, QByteArray body) {
        // The body is captured by value because the handler outlives this call. It also holds
        // this, so the server object must stay where it is.
        server_.route(QString::fromLatin1(path), [this, body] {
            ++requests_;
            return QHttpServerResponse(QByteArray("image/png"), body);
        });
    }

    QHttpServer server_;
    quint16 port_ = 0;
    int requests_ = 0;
};

}  // namespace app::testing
