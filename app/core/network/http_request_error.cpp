/*
 * Turns a failure into an exception whose what() text is built once, in the constructor, and read
 * back by toString(), while the kind, message, request and reply stay available as separate
 * values.
 */
#include "core/network/http_request_error.h"

namespace app {

// The base class is initialised before the members, so the text reads message before it is moved
// into message_. Both values go into one arg() call, so a "%1" inside the message stays as it is.
HttpRequestError::HttpRequestError(HttpErrorKind kind, QString message, HttpRequestOptions request,
                                   std::optional<HttpResponse> response)
    : std::runtime_error(
          QStringLiteral("HttpRequestError(%1): %2").arg(kindName(kind), message).toStdString()),
      kind_(kind),
      message_(std::move(message)),
      request_(std::move(request)),
      response_(std::move(response)) {}

QString HttpRequestError::kindName(HttpErrorKind kind) {
    switch (kind) {
        case HttpErrorKind::connectionError:
            return QStringLiteral("connectionError");
        case HttpErrorKind::connectionTimeout:
            return QStringLiteral("connectionTimeout");
        case HttpErrorKind::sendTimeout:
            return QStringLiteral("sendTimeout");
        case HttpErrorKind::receiveTimeout:
            return QStringLiteral("receiveTimeout");
        case HttpErrorKind::cancel:
            return QStringLiteral("cancel");
        case HttpErrorKind::badCertificate:
            return QStringLiteral("badCertificate");
        case HttpErrorKind::badResponse:
            return QStringLiteral("badResponse");
        // Leaves the switch for the shared return below, which also covers a value outside the
        // enum.
        case HttpErrorKind::unknown:
            break;
    }
    return QStringLiteral("unknown");
}

QString HttpRequestError::toString() const {
    return QString::fromStdString(what());
}

}  // namespace app
