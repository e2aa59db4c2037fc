#include "core/utils/log_scrubber.h"

#include <QRegularExpression>

namespace app {
namespace {

constexpr auto kMask = "***";

// Keeps capture 1 (the key and its separator) and masks capture 2 (the value), keeping its quotes.
QString maskValues(const QString& text, const QRegularExpression& pattern) {
    QString out;
    out.reserve(text.size());
    qsizetype last = 0;
    auto it = pattern.globalMatch(text);
    while (it.hasNext()) {
        const auto m = it.next();
        out += QStringView(text).mid(last, m.capturedStart(2) - last);
        const bool quoted = m.captured(2).startsWith(u'"');
        out += quoted ? QStringLiteral("\"%1\"").arg(QLatin1String(kMask)) : QLatin1String(kMask);
        last = m.capturedEnd(2);
    }
    out += QStringView(text).mid(last);
    return out;
}

}  // namespace

QString scrubSecrets(const QString& text) {
    static const QRegularExpression authorization(
        QStringLiteral(R"re((Authorization"?\s*[:=]\s*)("[^"]*"|[^\r\n,;}]+))re"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression bearer(QStringLiteral(R"re((Bearer\s+)([^\s"',;}\]]+))re"),
                                           QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression secretField(
        QStringLiteral(
            R"re(((?:access_token|refresh_token|old_password|new_password|password)"?\s*[:=]\s*))re"
            R"re(("(?:[^"\\]|\\.)*"|[^\s,&;}\]"']+))re"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression urlToken(QStringLiteral(R"re((token=)([^&\s"'#]+))re"),
                                             QRegularExpression::CaseInsensitiveOption);

    QString out = maskValues(text, authorization);
    out = maskValues(out, bearer);
    out = maskValues(out, secretField);
    out = maskValues(out, urlToken);
    return out;
}

}  // namespace app
