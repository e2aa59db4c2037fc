/*
 * Turns a captured exception into text by rethrowing it and letting the first matching handler
 * choose the wording.
 */
#include "features/im/providers/failure_text.h"

#include "core/network/api_exception.h"
#include "core/network/http_request_error.h"

namespace app {

QString failureText(const std::exception_ptr& failure) {
    try {
        // |failure| must hold an exception; rethrowing a null pointer is undefined.
        std::rethrow_exception(failure);
    } catch (const ApiException& e) {
        return e.toString();
    } catch (const HttpRequestError& e) {
        return e.toString();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

}  // namespace app
