#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QString>

namespace testserver {

// An answer: normally the envelope {"code", "message", "data"}; for static files raw bytes.
struct RestReply {
    int httpStatus = 200;
    int code = 0;
    QString message = QStringLiteral("success");
    QJsonValue data;
    bool raw = false;
    QByteArray rawBody;
    QByteArray contentType = QByteArrayLiteral("application/json");

    static RestReply ok(const QJsonValue& data = QJsonValue());
    static RestReply error(int code, const QString& message, int httpStatus = 200);
    static RestReply bytes(const QByteArray& body, const QByteArray& contentType,
                           int httpStatus = 200);

    QByteArray body() const;
};

}  // namespace testserver
