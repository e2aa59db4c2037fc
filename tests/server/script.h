#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QString>
#include <optional>

namespace testserver {

// How the server should answer the next matching requests instead of (or on top of) its normal
// reply.
//
// - code (or a non-2xx httpStatus): the normal handler does not run; the envelope carries this
//   code, `message` and `data` (null unless given).
// - otherwise the handler runs and `message`, `data` and `httpStatus` replace its values.
// - rawBody: these bytes are the whole body (for malformed JSON).
// - delayMs: the reply (and the handler) waits this long.
// - drop: the connection is closed without an answer. QNetworkAccessManager sends a request
//   again (up to twice) when its connection closes before any reply byte, so a drop meant to fail
//   the client's call needs times >= 3 or -1.
// - times: how many requests it applies to; -1 for all.
struct Script {
    std::optional<int> code;
    std::optional<QString> message;
    std::optional<int> httpStatus;
    int delayMs = 0;
    bool drop = false;
    int times = -1;
    std::optional<QJsonValue> data;
    std::optional<QByteArray> rawBody;

    static Script reply(int code, const QString& message = QString()) {
        Script s;
        s.code = code;
        if (!message.isNull()) s.message = message;
        return s;
    }
    static Script status(int httpStatus) {
        Script s;
        s.httpStatus = httpStatus;
        return s;
    }
    static Script delay(int ms) {
        Script s;
        s.delayMs = ms;
        return s;
    }
    static Script dropConnection() {
        Script s;
        s.drop = true;
        return s;
    }
    Script& withTimes(int n) {
        times = n;
        return *this;
    }
    Script& withDelay(int ms) {
        delayMs = ms;
        return *this;
    }
    Script& withHttpStatus(int status) {
        httpStatus = status;
        return *this;
    }
    Script& withMessage(const QString& text) {
        message = text;
        return *this;
    }
    Script& withData(const QJsonValue& value) {
        data = value;
        return *this;
    }
    Script& withRawBody(const QByteArray& bytes) {
        rawBody = bytes;
        return *this;
    }
};

}  // namespace testserver
