/*
 * Records the frames sent while the socket is connected and accepting, and turns a drop into
 * connectionLost.
 */
#include "tests/unit/im_state/fake_im_socket.h"

namespace app::testing {

bool FakeImSocket::send(const QString& event, const QJsonObject& data) {
    if (!connected_ || !acceptsFrames) return false;
    sent.append({event, data});
    return true;
}

void FakeImSocket::setConnected(bool connected) {
    const bool lost = connected_ && !connected;
    // Stored before the signal, so a directly connected slot already sees isConnected() as false.
    connected_ = connected;
    if (lost) emit connectionLost();
}

QList<FakeImSocket::Frame> FakeImSocket::sentOf(const QString& event) const {
    QList<Frame> frames;
    for (const Frame& f : sent) {
        if (f.event == event) frames.append(f);
    }
    return frames;
}

}  // namespace app::testing
