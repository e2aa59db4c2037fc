#include "features/im/widgets/bubble_format.h"

#include <QRegularExpression>

#include "core/utils/time_format.h"

namespace app::bubble_format {

namespace {
constexpr qint64 kKilo = 1024;
constexpr qint64 kMega = 1024 * 1024;
}  // namespace

QString formatFileSize(qint64 bytes) {
    if (bytes < kKilo) return QStringLiteral("%1 B").arg(bytes);
    if (bytes < kMega) {
        return QStringLiteral("%1 KB").arg(static_cast<double>(bytes) / kKilo, 0, 'f', 1);
    }
    return QStringLiteral("%1 MB").arg(static_cast<double>(bytes) / kMega, 0, 'f', 1);
}

QString formatTime(const QDateTime& instant) {
    // Records hold UTC instants made from the server's wall-clock texts; showing them on this
    // computer's clock gives back the hour and minute the server wrote.
    return time_format::formatLocal(instant, u"HH:mm");
}

QList<TextRange> mentionRanges(const QString& text, bool hasMentions) {
    QList<TextRange> ranges;
    if (!hasMentions) return ranges;
    // \w without Unicode properties is ASCII only; the ideographs are added explicitly.
    static const QRegularExpression mention(QStringLiteral("@[\\w\\x{4e00}-\\x{9fa5}]+"));
    auto it = mention.globalMatch(text);
    while (it.hasNext()) {
        const auto match = it.next();
        ranges.append({static_cast<int>(match.capturedStart()),
                       static_cast<int>(match.capturedLength())});
    }
    return ranges;
}

}  // namespace app::bubble_format
