/*
 * Builds replies from the default field values, changing what each kind needs, and turns them into
 * bytes: raw replies go out unchanged, others as a compact JSON envelope.
 */
#include "rest_reply.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace testserver {

RestReply RestReply::ok(const QJsonValue& data) {
    RestReply reply;
    reply.data = data;
    return reply;
}

RestReply RestReply::error(int code, const QString& message, int httpStatus) {
    RestReply reply;
    reply.code = code;
    reply.message = message;
    reply.httpStatus = httpStatus;
    return reply;
}

RestReply RestReply::bytes(const QByteArray& body, const QByteArray& contentType, int httpStatus) {
    RestReply reply;
    reply.raw = true;
    reply.rawBody = body;
    reply.contentType = contentType;
    reply.httpStatus = httpStatus;
    return reply;
}

QByteArray RestReply::body() const {
    if (raw) return rawBody;
    // A default data value is written as null, so the "data" key is there in error replies too.
    const QJsonObject envelope{{"code", code}, {"message", message}, {"data", data}};
    return QJsonDocument(envelope).toJson(QJsonDocument::Compact);
}

}  // namespace testserver
