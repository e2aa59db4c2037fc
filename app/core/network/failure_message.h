#pragma once

#include <QString>
#include <exception>
#include <optional>

namespace app {

class HttpRequestError;

// What the user is told of a failed request, in the system's own words; the failure's own text
// (its kind, the transport's message) belongs in the log, never on the screen.
class FailureMessage {
public:
    FailureMessage() = delete;

    // The error reply's "message" when its JSON body has one, else tr("common.networkError").
    static QString forHttp(const HttpRequestError& error);
    // errMessage for a refusal (ApiException), forHttp for an HttpRequestError; none for any other
    // failure.
    static std::optional<QString> known(const std::exception_ptr& failure);
    // known, else tr(|operationKey|) with the failure's own text as its argument.
    static QString of(const std::exception_ptr& failure, const QString& operationKey);
    // known, else tr("common.networkError").
    static QString told(const std::exception_ptr& failure);
    // told, with the failure's own text in the log only, after |where| (what failed).
    static QString shown(const std::exception_ptr& failure, const QString& where);
};

}  // namespace app
