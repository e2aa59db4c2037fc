#pragma once

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

#include "features/im/models/message_model.h"

namespace app::chat_history {

// Longer texts are cut to this many characters and "...".
inline constexpr int kMaxRowText = 80;

// |text| with case folded, as searches compare it: every form of a letter (a capital, a final
// small form) becomes one.
QString searchForm(const QString& text);
// What a search looks for: |query| trimmed, in its searchForm.
QString needleOf(const QString& query);
// Whether a message whose text and sender name, in their searchForm, are |lowerText| and
// |lowerSender| matches |needle| (needleOf a query; the empty needle matches every message).
bool matchesNeedle(const QString& lowerText, const QString& lowerSender, const QString& needle);

// The loaded messages (oldest first) that match |query| (trimmed, any case, in the text or the
// sender's name) and fall on |day| (local time), newest first.
QList<MessageModel> rows(const QList<MessageModel>& messages, const QString& query,
                         const std::optional<QDate>& day);

// "HH:mm" in local time.
QString formatTime(const QDateTime& time);
// "im.chatHistoryToday", "im.chatHistoryYesterday" or "yyyy-MM-dd", against |today|.
QString formatDayLabel(const QDateTime& time, const QDate& today);
bool isSameDay(const QDateTime& a, const QDate& day);
// The row text: whole up to kMaxRowText characters, else its start and "..." (never half of a
// character of two UTF-16 units).
QString rowText(const QString& text);
// "im.chatHistoryDate" without a day, else "M/D".
QString dayButtonText(const std::optional<QDate>& day);

}  // namespace app::chat_history
