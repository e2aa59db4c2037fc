/*
 * Wraps one HTTP responder in a shared pointer, so that a channel can be copied into a delayed
 * callback and answered there.
 */
#include "reply_channel.h"

namespace testserver {

ReplyChannel::ReplyChannel(QHttpServerResponder&& responder, QTcpSocket* socket)
    : responder_(std::make_shared<QHttpServerResponder>(std::move(responder))), socket_(socket) {}

bool ReplyChannel::isOpen() const {
    return responder_ && socket_ && socket_->state() == QAbstractSocket::ConnectedState;
}

void ReplyChannel::send(const RestReply& reply) {
    if (!isOpen()) return;
    responder_->write(reply.body(), reply.contentType,
                      static_cast<QHttpServerResponder::StatusCode>(reply.httpStatus));
    // Giving up the responder makes isOpen() false, so a second send() on this channel does
    // nothing.
    responder_.reset();
}

void ReplyChannel::drop() {
    if (socket_) socket_->abort();
    responder_.reset();
}

}  // namespace testserver
