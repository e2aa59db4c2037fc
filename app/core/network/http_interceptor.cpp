/*
 * The default hooks finish without suspending and leave their input as it is, so a subclass
 * overrides only the stages it needs.
 */
#include "core/network/http_interceptor.h"

namespace app {

HttpInterceptor::~HttpInterceptor() = default;

QCoro::Task<void> HttpInterceptor::onRequest(HttpRequestOptions&) {
    co_return;
}

QCoro::Task<HttpResponse> HttpInterceptor::onResponse(HttpResponse response) {
    co_return response;
}

QCoro::Task<std::optional<HttpResponse>> HttpInterceptor::onError(HttpRequestError) {
    co_return std::nullopt;
}

}  // namespace app
