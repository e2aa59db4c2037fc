#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

// The small text rules of a message bubble: sizes, clock times, local file names, mentions.
namespace app::bubble_format {

// "1023 B", "1.0 KB" (from 1024 bytes), "1.0 MB" (from 1048576 bytes), one decimal.
QString formatFileSize(qint64 bytes);

// The wall-clock hour and minute of |instant|, "09:05"; never a date.
QString formatTime(const QDateTime& instant);

struct TextRange {
    int start = 0;
    int length = 0;
    bool operator==(const TextRange&) const = default;
};

// The emphasised "@name" runs of a text message: none when it mentions nobody (|hasMentions|
// false), else every "@" followed by ASCII word characters or CJK ideographs, listed user or not.
QList<TextRange> mentionRanges(const QString& text, bool hasMentions);

}  // namespace app::bubble_format
