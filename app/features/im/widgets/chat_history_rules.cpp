/*
 * Free functions without state that turn messages, times and search input into what the history
 * list shows and matches. Both sides of a search pass through searchForm, so matchesNeedle can be
 * a plain substring test.
 */
#include "features/im/widgets/chat_history_rules.h"

#include <algorithm>

#include "core/i18n/i18n.h"

namespace app::chat_history {

QString searchForm(const QString& text) { return text.toCaseFolded(); }

QString needleOf(const QString& query) { return searchForm(query.trimmed()); }

bool matchesNeedle(const QString& lowerText, const QString& lowerSender, const QString& needle) {
    return needle.isEmpty() || lowerText.contains(needle) || lowerSender.contains(needle);
}

QList<MessageModel> rows(const QList<MessageModel>& messages, const QString& query,
                         const std::optional<QDate>& day) {
    const QString needle = needleOf(query);
    QList<MessageModel> out;
    for (const MessageModel& m : messages) {
        // Without a needle the texts are not folded at all.
        if (!needle.isEmpty() &&
            !matchesNeedle(searchForm(m.displayContent()), searchForm(m.senderName), needle))
            continue;
        if (day && !isSameDay(m.createdAt, *day)) continue;
        out.append(m);
    }
    std::reverse(out.begin(), out.end());
    return out;
}

QString formatTime(const QDateTime& time) {
    return time.toLocalTime().toString(QStringLiteral("HH:mm"));
}

// |today| has to be a local date, since |time| is converted to local before the two are compared.
QString formatDayLabel(const QDateTime& time, const QDate& today) {
    const QDate d = time.toLocalTime().date();
    if (d == today) return app::tr(QStringLiteral("im.chatHistoryToday"));
    if (d == today.addDays(-1)) return app::tr(QStringLiteral("im.chatHistoryYesterday"));
    return d.toString(QStringLiteral("yyyy-MM-dd"));
}

bool isSameDay(const QDateTime& a, const QDate& day) { return a.toLocalTime().date() == day; }

QString rowText(const QString& text) {
    // Past this return the text has more than kMaxRowText units, so the at(kMaxRowText) below is
    // in range. With 100 plain characters the cut is 80; if units 79 and 80 form one pair, unit 80
    // is its low half and the cut moves to 79.
    if (text.size() <= kMaxRowText) return text;
    // Cut between two characters: a character of two UTF-16 units across the cut is left out whole.
    const qsizetype cut = text.at(kMaxRowText).isLowSurrogate() ? kMaxRowText - 1 : kMaxRowText;
    return text.left(cut) + QStringLiteral("...");
}

QString dayButtonText(const std::optional<QDate>& day) {
    if (!day) return app::tr(QStringLiteral("im.chatHistoryDate"));
    // Numbers are not padded: 5 March gives "3/5".
    return QStringLiteral("%1/%2").arg(day->month()).arg(day->day());
}

}  // namespace app::chat_history
