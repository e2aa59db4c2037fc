#pragma once

#include <QStringList>
#include <string>
#include <vector>

namespace app {

// The first start argument of a secondary window's engine.
inline constexpr auto kSecondaryWindowArgument = "multi_window";

QStringList startArgumentsFrom(const std::vector<std::string>& arguments);

// "<arguments joined by ' | '> (<count>)": how start-up logs what it was given.
QString describeStartArguments(const QStringList& args);

// The engine runs a secondary window: the first argument is "multi_window".
bool isSecondaryWindowStart(const QStringList& args);

}  // namespace app
