/*
 * Decodes message text that holds JSON or several lines, and words call records for display. Bad
 * input does not throw here: decoding yields none, and the call text then falls back to one
 * generic label. A call record passes through a brace check, the JSON parser and the number reader
 * before its status and duration pick the wording.
 */
#include "features/im/models/message_content.h"

#include <QJsonDocument>
#include <QJsonValue>
#include <cmath>

#include "core/i18n/i18n.h"

namespace app::message_content {

namespace {

// Call-record content: "type" 1 audio, 2 video; "status" 4 rejected, 5 missed, 6 cancelled, 7 busy,
// anything else an ended call.
constexpr int kVideoCall = 2;
constexpr int kStatusRejected = 4;
constexpr int kStatusMissed = 5;
constexpr int kStatusCancelled = 6;
constexpr int kStatusBusy = 7;
constexpr int kDefaultCallType = 1;
// Matches none of the four status cases, so a record without a status reads as an ended call.
constexpr int kDefaultCallStatus = 3;

// A number member cut to an integer; the fallback when absent or null; none for another kind.
std::optional<qint64> numberOr(const QJsonObject& obj, const char* key, qint64 fallback) {
    const QJsonValue v = obj.value(QLatin1String(key));
    if (v.isUndefined() || v.isNull()) return fallback;
    if (!v.isDouble()) return std::nullopt;
    // Cuts toward zero, so 2.9 becomes 2 and -2.9 becomes -2.
    const double d = std::trunc(v.toDouble());
    // Converting a double outside the qint64 range is undefined, so the size is checked before the
    // cast. The limit also lies below 2^53, up to which a double holds integers exactly.
    if (!std::isfinite(d) || std::abs(d) > 9.0e15) return std::nullopt;
    return static_cast<qint64>(d);
}

}  // namespace

QString firstLine(const QString& text) {
    const qsizetype lineBreak = text.indexOf(u'\n');
    return lineBreak < 0 ? text : text.left(lineBreak);
}

std::optional<QJsonObject> decodeObject(const QString& text) {
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
    // A valid JSON array parses without error, so the object test is needed as well.
    if (error.error != QJsonParseError::NoError || !doc.isObject()) return std::nullopt;
    return doc.object();
}

QString formatCallDuration(qint64 seconds) {
    // 125 seconds gives 2 and 5, padded to "02:05".
    return QStringLiteral("%1:%2")
        .arg(seconds / 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

QString callRecordText(const QString& content) {
    const QString fallback = tr(QStringLiteral("im.callRecord"));
    // Plain text is turned away here without running the parser.
    if (content.isEmpty() || !content.startsWith(u'{')) return fallback;
    const std::optional<QJsonObject> record = decodeObject(content);
    if (!record) return fallback;
    const auto type = numberOr(*record, "type", kDefaultCallType);
    const auto status = numberOr(*record, "status", kDefaultCallStatus);
    const auto duration = numberOr(*record, "duration", 0);
    // One member of the wrong kind or out of range rejects the whole record, so no line is built
    // from partial data.
    if (!type || !status || !duration) return fallback;

    const QString kind =
        tr(*type == kVideoCall ? QStringLiteral("im.videoCall") : QStringLiteral("im.audioCall"));
    // Status is decided before duration, so a missed call reads as missed even if its record has a
    // duration of 30.
    switch (*status) {
        case kStatusRejected:
            return tr(QStringLiteral("im.callRejected"), {kind});
        case kStatusMissed:
            return tr(QStringLiteral("im.callMissed"), {kind});
        case kStatusCancelled:
            return tr(QStringLiteral("im.callCanceled"), {kind});
        case kStatusBusy:
            return tr(QStringLiteral("im.callBusy"), {kind});
        default:
            break;
    }
    // A zero or negative duration is left out of the text instead of being formatted.
    if (*duration < 1) return tr(QStringLiteral("im.callEnded"), {kind});
    return tr(QStringLiteral("im.callDuration"), {kind, formatCallDuration(*duration)});
}

}  // namespace app::message_content
