/*
 * Builds a JSON object as text. Each typed method formats its value and hands it to add, which
 * appends the pair to body_, and bytes puts the braces around it. Keys go in unescaped and repeats
 * are not detected, so callers pass plain, distinct names.
 */
#include "features/meeting/whiteboard/whiteboard_packet_writer.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <charconv>
#include <cmath>

namespace app {

namespace {

// QJsonDocument's own escaping, taken from a one-element array.
QByteArray quoted(const QString& value) {
    const QByteArray array = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    // The array's compact text is ["value"], so dropping its first and last byte leaves the quoted
    // string.
    return array.mid(1, array.size() - 2);
}

}  // namespace

WhiteboardPacketWriter& WhiteboardPacketWriter::integer(const char* key, qint64 value) {
    add(key, QByteArray::number(value));
    return *this;
}

WhiteboardPacketWriter& WhiteboardPacketWriter::real(const char* key, double value) {
    // JSON has no NaN or infinity.
    if (!std::isfinite(value)) value = 0;
    char buffer[32];
    // The shortest text that reads back as the same double, which fits well within the buffer.
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    QByteArray number(buffer, end - buffer);
    // 4 becomes 4.0; 0.25 and 1e-07 stay as they are.
    if (!number.contains('.') && !number.contains('e')) number += ".0";
    add(key, number);
    return *this;
}

WhiteboardPacketWriter& WhiteboardPacketWriter::text(const char* key, const QString& value) {
    add(key, quoted(value));
    return *this;
}

WhiteboardPacketWriter& WhiteboardPacketWriter::flag(const char* key, bool value) {
    add(key, value ? QByteArrayLiteral("true") : QByteArrayLiteral("false"));
    return *this;
}

QByteArray WhiteboardPacketWriter::bytes() const {
    return '{' + body_ + '}';
}

void WhiteboardPacketWriter::add(const char* key, const QByteArray& value) {
    if (!body_.isEmpty()) body_ += ',';
    body_ += '"';
    body_ += key;
    body_ += "\":";
    body_ += value;
}

}  // namespace app
