#include "features/meeting/widgets/scheduling/meeting_code.h"

namespace app::meeting_code {

QString clean(const QString& typed) {
    QString digits;
    digits.reserve(typed.size());
    for (const QChar c : typed) {
        // Only ASCII digits: a code is compared with the server's text as it stands.
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) digits.append(c);
    }
    return digits;
}

}  // namespace app::meeting_code
