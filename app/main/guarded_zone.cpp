/*
 * Catches what escapes a coroutine nobody awaits and logs it as two warnings.
 */
#include "main/guarded_zone.h"

#include <QDebug>

namespace app {

namespace {

// Both parameters are taken by value: they live in the coroutine frame, which outlasts the
// caller's statement once the task suspends.
QCoro::Task<void> guard(QCoro::Task<void> task, QString where) {
    try {
        co_await std::move(task);
    } catch (...) {
        reportUnhandledError(describeError(std::current_exception()), where);
    }
}

}  // namespace

void reportUnhandledError(const QString& error, const QString& where) {
    qWarning().noquote() << QStringLiteral("Unhandled error: ") + error;
    qWarning().noquote() << QStringLiteral("Stack: ") + where;
}

QString describeError(const std::exception_ptr& error) {
    try {
        if (error) std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
    // Reached only for a null pointer, which gives a null string.
    return {};
}

void runGuarded(QCoro::Task<void> task, QString where) {
    // A QCoro task starts at once and runs on after its handle is dropped here.
    guard(std::move(task), std::move(where));
}

}  // namespace app
