/*
 * Turns a server error code into display text, relying on tr() to hand back the key itself when no
 * text is found.
 */
#include "core/i18n/err_message.h"

#include "core/i18n/i18n.h"

namespace app {

QString errMessage(int code, const std::optional<QString>& message) {
    const QString key = QStringLiteral("err.") + QString::number(code);
    const QString text = tr(key);
    if (text != key) return text;
    if (message && !message->isEmpty() && *message != QLatin1String("success")) return *message;
    return tr(QStringLiteral("err.unknown"));
}

}  // namespace app
