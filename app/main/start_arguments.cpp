/*
 * Converts the start arguments from UTF-8 into the list that the log text and the window test both
 * work on.
 */
#include "main/start_arguments.h"

namespace app {

QStringList startArgumentsFrom(const std::vector<std::string>& arguments) {
    QStringList args;
    args.reserve(static_cast<qsizetype>(arguments.size()));
    for (const std::string& argument : arguments) args << QString::fromStdString(argument);
    return args;
}

QString describeStartArguments(const QStringList& args) {
    return QStringLiteral("%1 (%2)").arg(args.join(QStringLiteral(" | "))).arg(args.size());
}

// The emptiness test must come first, since first() needs an element.
bool isSecondaryWindowStart(const QStringList& args) {
    return !args.isEmpty() && args.first() == QLatin1String(kSecondaryWindowArgument);
}

}  // namespace app
