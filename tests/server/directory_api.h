/*
 * Declares the REST handlers for directory data, which work on a shared server context and a
 * replaceable public config.
 */
#pragma once

#include "rest_router.h"
#include "server_context.h"

#include <QJsonObject>

namespace testserver {

// /users/{id}, /contacts/users, /contacts/depts/tree and /configs/public.
class DirectoryApi {
public:
    static constexpr int kDefaultContactsPageSize = 500;
    static constexpr int kMaxContactsPageSize = 1000;

    explicit DirectoryApi(ServerContext& context);
    void install(RestRouter& router);

    // Replaces the whole object, the constructor's defaults included; nothing is merged.
    void setPublicConfig(const QJsonObject& config) { publicConfig_ = config; }
    const QJsonObject& publicConfig() const { return publicConfig_; }

private:
    RestReply updateUser(const RestRequest& request);
    RestReply contactUsers(const RestRequest& request);

    // Held by reference, so the context must outlive this object.
    ServerContext& context_;
    QJsonObject publicConfig_;
};

}  // namespace testserver
