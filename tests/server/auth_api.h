/*
 * Declares the handlers for account requests; install must run before a router can reach them, and
 * they share one server context.
 */
#pragma once

#include "rest_router.h"
#include "server_context.h"

namespace testserver {

// /auth/login, /auth/refresh, /auth/logout, /auth/profile, /auth/password, /auth/language.
class AuthApi {
public:
    static constexpr int kMinPasswordLength = 6;

    explicit AuthApi(ServerContext& context) : context_(context) {}
    void install(RestRouter& router);

private:
    RestReply login(const RestRequest& request);
    RestReply refresh(const RestRequest& request);
    RestReply logout(const RestRequest& request);
    RestReply profile(const RestRequest& request);
    RestReply changePassword(const RestRequest& request);
    RestReply setLanguage(const RestRequest& request);

    // Held by reference, not owned: the context has to live at least as long as this object.
    ServerContext& context_;
};

}  // namespace testserver
