/*
 * Turns a caught exception into text for the user. known finds the type by rethrowing and gives a
 * text for the two request failures it recognises; told, shown and of build on it and differ in
 * what they add for other failures and in logging.
 */
#include "core/network/failure_message.h"

#include <QDebug>
#include <QJsonObject>

#include "core/i18n/err_message.h"
#include "core/i18n/i18n.h"
#include "core/network/api_exception.h"
#include "core/network/http_request_error.h"

namespace app {

namespace {

// What the failure says of itself: for the log, never for the screen.
QString detailOf(const std::exception_ptr& failure) {
    // Rethrowing is the way to reach the exception behind the pointer, which must not be null here
    // or in known.
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

}  // namespace

QString FailureMessage::forHttp(const HttpRequestError& error) {
    // A failure without a reply, such as a timeout, has no response. A missing, non-text or empty
    // "message" also falls through to the general text.
    if (error.response() && error.response()->data.isObject()) {
        const QJsonValue message =
            error.response()->data.toObject().value(QLatin1String("message"));
        if (message.isString() && !message.toString().isEmpty()) return message.toString();
    }
    return tr(QStringLiteral("common.networkError"));
}

std::optional<QString> FailureMessage::known(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const ApiException& e) {
        return errMessage(e.code(), e.message());
    } catch (const HttpRequestError& e) {
        return forHttp(e);
    } catch (...) {
        return std::nullopt;
    }
}

QString FailureMessage::told(const std::exception_ptr& failure) {
    return known(failure).value_or(tr(QStringLiteral("common.networkError")));
}

QString FailureMessage::shown(const std::exception_ptr& failure, const QString& where) {
    // Logged for each failure, including those known has a text for.
    qWarning().noquote() << where << "failed:" << detailOf(failure);
    return told(failure);
}

QString FailureMessage::of(const std::exception_ptr& failure, const QString& operationKey) {
    if (std::optional<QString> text = known(failure)) return *text;
    return tr(operationKey, {detailOf(failure)});
}

}  // namespace app
