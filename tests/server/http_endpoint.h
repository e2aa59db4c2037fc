#pragma once

#include "reply_channel.h"
#include "rest_request.h"

#include <QtHttpServer/QAbstractHttpServer>
#include <functional>

namespace testserver {

// Qt's HTTP server turned into (RestRequest, ReplyChannel) pairs; every method reaches the handler.
class HttpEndpoint : public QAbstractHttpServer {
    Q_OBJECT
public:
    using RequestHandler = std::function<void(RestRequest, ReplyChannel)>;

    explicit HttpEndpoint(RequestHandler handler, QObject* parent = nullptr);

protected:
    bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override;
    void missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) override;

private:
    RequestHandler handler_;
};

}  // namespace testserver
