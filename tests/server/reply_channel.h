#pragma once

#include "rest_reply.h"

#include <QPointer>
#include <QTcpSocket>
#include <QtHttpServer/QHttpServerResponder>
#include <memory>

namespace testserver {

// The way back to one waiting HTTP client; it can answer later, after the request handler returned.
class ReplyChannel {
public:
    ReplyChannel(QHttpServerResponder&& responder, QTcpSocket* socket);

    bool isOpen() const;
    void send(const RestReply& reply);
    void drop();  // close the connection without an answer

private:
    std::shared_ptr<QHttpServerResponder> responder_;
    QPointer<QTcpSocket> socket_;
};

}  // namespace testserver
