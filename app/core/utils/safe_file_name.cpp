/*
 * Turns a sender's file name into a single component to be used inside a folder. The steps depend
 * on their order: the path is cut off first, forbidden characters go next, then surplus dots and
 * spaces, and only that result is tested for being empty or a device name. Shortening comes last,
 * so an added underscore counts towards the limit.
 */
#include "core/utils/safe_file_name.h"

#include <QStringList>

namespace app {

namespace {

bool isForbidden(QChar c) {
    if (c.unicode() < 0x20 || c.unicode() == 0x7F) return true;
    // C1 controls and the Unicode direction overrides that disguise an extension.
    if (c.unicode() >= 0x80 && c.unicode() < 0xA0) return true;
    if ((c.unicode() >= 0x202A && c.unicode() <= 0x202E) ||
        (c.unicode() >= 0x2066 && c.unicode() <= 0x2069))
        return true;
    switch (c.unicode()) {
    case '<': case '>': case ':': case '"': case '/': case '\\': case '|': case '?': case '*':
        return true;
    default:
        return false;
    }
}

QString stripTrailingDotsAndSpaces(QString text) {
    while (!text.isEmpty() && (text.back() == QLatin1Char('.') || text.back().isSpace()))
        text.chop(1);
    return text;
}

}  // namespace

bool SafeFileName::isReservedDeviceName(const QString& name) {
    static const QStringList kReserved = {
        QStringLiteral("CON"), QStringLiteral("PRN"), QStringLiteral("AUX"),
        QStringLiteral("NUL"), QStringLiteral("CONIN$"), QStringLiteral("CONOUT$"),
        QStringLiteral("CLOCK$")};
    // The stem ends at the first dot, so "com1.tar.gz" gives "COM1" and is reserved; letter case
    // and surrounding spaces make no difference.
    QString stem = name.section(QLatin1Char('.'), 0, 0).trimmed().toUpper();
    if (kReserved.contains(stem)) return true;
    if (stem.size() == 4 && (stem.startsWith(QLatin1String("COM")) ||
                             stem.startsWith(QLatin1String("LPT")))) {
        const QChar digit = stem.at(3);
        // Windows also reserves the superscript digits ¹²³.
        return (digit >= QLatin1Char('0') && digit <= QLatin1Char('9')) ||
               digit == QChar(0x00B9) || digit == QChar(0x00B2) || digit == QChar(0x00B3);
    }
    return false;
}

QString SafeFileName::sanitize(const QString& name) {
    // Only the last component of whatever path the sender put in.
    QString base = name;
    // Both separators count on every platform. lastIndexOf() gives -1 when there is none, so a
    // plain name is kept whole.
    const qsizetype slash = std::max(base.lastIndexOf(QLatin1Char('/')),
                                     base.lastIndexOf(QLatin1Char('\\')));
    if (slash >= 0) base = base.mid(slash + 1);

    QString cleaned;
    cleaned.reserve(base.size());
    for (QChar c : base) {
        if (!isForbidden(c)) cleaned.append(c);
    }
    while (cleaned.contains(QLatin1String(".."))) cleaned.replace(QLatin1String(".."), QLatin1String("."));
    // Runs after the filtering because dropped characters can expose new endings: "a.?" becomes
    // "a." and then "a".
    cleaned = stripTrailingDotsAndSpaces(cleaned.trimmed());

    if (cleaned.isEmpty()) return QString::fromLatin1(kFallbackName);
    if (isReservedDeviceName(cleaned)) cleaned.prepend(QLatin1Char('_'));

    if (cleaned.size() > kMaxLength) {
        const qsizetype dot = cleaned.lastIndexOf(QLatin1Char('.'));
        // An extension may take up to 16 units with its dot, and a leading dot starts none. For
        // 250 units ending in ".pdf", the stem is cut to 196 and the total is 200.
        const QString ext = (dot > 0 && cleaned.size() - dot <= 16) ? cleaned.mid(dot) : QString();
        QString stem = cleaned.left(kMaxLength - ext.size());
        // Do not cut a surrogate pair in two.
        if (!stem.isEmpty() && stem.back().isHighSurrogate()) stem.chop(1);
        cleaned = stripTrailingDotsAndSpaces(stem) + ext;
    }
    return cleaned;
}

}  // namespace app
