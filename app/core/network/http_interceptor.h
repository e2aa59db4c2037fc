#pragma once

#include <QCoroTask>
#include <optional>

#include "core/network/http_request_error.h"
#include "core/network/http_request_options.h"
#include "core/network/http_response.h"

namespace app {

// A stage of the HTTP client's chain. The client calls every interceptor's onRequest in the order
// they were added before sending, then, for a reply with a status from 200 to 299, every
// onResponse in that order (each gets the previous one's result); for a failure it calls onError in
// that order until one resolves it with a reply, which the caller then gets. The defaults pass
// everything on unchanged.
class HttpInterceptor {
public:
    virtual ~HttpInterceptor();

    // May change the request; throwing an HttpRequestError fails it before it is sent.
    virtual QCoro::Task<void> onRequest(HttpRequestOptions& options);
    // Returns the reply to pass on.
    virtual QCoro::Task<HttpResponse> onResponse(HttpResponse response);
    // A reply resolves the failure; nullopt passes the failure on.
    virtual QCoro::Task<std::optional<HttpResponse>> onError(HttpRequestError error);
};

}  // namespace app
