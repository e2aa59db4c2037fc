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

// The patterns are never destroyed: lines may still be logged while statics are torn down at
// exit (a destructor that logs, a worker thread finishing), and they must not meet a dead pattern.
const QRegularExpression& pattern(const char* source) {
    return *new QRegularExpression(QString::fromUtf8(source),
                                   QRegularExpression::CaseInsensitiveOption);
}

}  // namespace

QString scrubSecrets(const QString& text) {
    static const QRegularExpression& authorization =
        pattern(R"re((Authorization"?\s*[:=]\s*)("[^"]*"|[^\r\n,;}]+))re");
    static const QRegularExpression& bearer = pattern(R"re((Bearer\s+)([^\s"',;}\]]+))re");
    static const QRegularExpression& secretField = pattern(
        R"re(((?:access_token|refresh_token|old_password|new_password|password)"?\s*[:=]\s*))re"
        R"re(("(?:[^"\\]|\\.)*"|[^\s,&;}\]"']+))re");
    static const QRegularExpression& urlToken = pattern(R"re((token=)([^&\s"'#]+))re");

    QString out = maskValues(text, authorization);
    out = maskValues(out, bearer);
    out = maskValues(out, secretField);
    out = maskValues(out, urlToken);
    return out;
}

}  // namespace app
