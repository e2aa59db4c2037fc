#pragma once

#include <QCoroTask>
#include <QString>
#include <exception>

namespace app {

// The net under everything start-up and the root view run: an error that nothing else caught is
// printed to the debug console as two lines, "Unhandled error: <error>" and "Stack: <where>", and
// the application keeps running. C++ exceptions carry no stack trace, so |where| names the
// operation that was running, or is empty.
void reportUnhandledError(const QString& error, const QString& where = {});

// The text of a caught exception.
QString describeError(const std::exception_ptr& error);

// Runs |task| without waiting for it; whatever escapes it is reported as above.
void runGuarded(QCoro::Task<void> task, QString where = {});

}  // namespace app
