#pragma once

#include <QByteArray>
#include <QString>

namespace app {

// Writes one whiteboard message as compact JSON text with its keys in the order they are added
// (QJsonObject would sort them) and reals always with a fractional part (4.0, not 4), as peers
// expect.
class WhiteboardPacketWriter {
public:
    WhiteboardPacketWriter& integer(const char* key, qint64 value);
    WhiteboardPacketWriter& real(const char* key, double value);
    WhiteboardPacketWriter& text(const char* key, const QString& value);
    WhiteboardPacketWriter& flag(const char* key, bool value);
    // The finished object.
    QByteArray bytes() const;

private:
    void add(const char* key, const QByteArray& value);

    QByteArray body_;
};

}  // namespace app
