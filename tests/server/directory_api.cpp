/*
 * Answers directory requests over REST: editing one's own user record, paging through contacts,
 * fetching the department tree and reading the public config. The routes added by install capture
 * this object, so it has to live as long as the router can call them. Record data is read from the
 * store in the shared context on each request and turned into JSON by RecordJson, while the public
 * config is held here.
 */
#include "directory_api.h"

#include "api_codes.h"
#include "record_json.h"

namespace testserver {

DirectoryApi::DirectoryApi(ServerContext& context)
    : context_(context),
      publicConfig_{
          {"nav.im_enabled", "1"}, {"nav.contact_enabled", "1"}, {"im.read_receipt_enabled", "1"}} {
}

void DirectoryApi::install(RestRouter& router) {
    using A = RestRouter::Access;
    router.add("PUT", "/users/{id}", A::Bearer,
               [this](const RestRequest& r) { return updateUser(r); });
    router.add("GET", "/contacts/users", A::Bearer,
               [this](const RestRequest& r) { return contactUsers(r); });
    router.add("GET", "/contacts/depts/tree", A::Bearer, [this](const RestRequest&) {
        return RestReply::ok(RecordJson(context_.store).departmentTree());
    });
    // Read before sign-in as well, so no token is needed.
    router.add("GET", "/configs/public", A::Public,
               [this](const RestRequest&) { return RestReply::ok(publicConfig_); });
}

RestReply DirectoryApi::updateUser(const RestRequest& request) {
    const qint64 id = request.paramId("id");
    if (id != request.userId)
        return RestReply::error(api_codes::kForbidden,
                                QStringLiteral("you can only edit yourself"));
    const auto body = request.jsonObject();
    if (!body)
        return RestReply::error(api_codes::kInvalidParams, QStringLiteral("invalid JSON body"));
    User* user = context_.store.user(id);
    if (!user) return RestReply::error(api_codes::kNotFound, QStringLiteral("user not found"));
    // The name is checked before anything is written, so a rejected name leaves the phone
    // unchanged too. A value that is not a JSON string reads as empty and is refused.
    if (body->contains("name")) {
        const QString name = body->value("name").toString().trimmed();
        if (name.isEmpty())
            return RestReply::error(api_codes::kInvalidParams, QStringLiteral("the name is empty"));
        user->name = name;
    }
    // Unlike the name, an empty or non-string phone is accepted and clears the stored one.
    if (body->contains("phone")) user->phone = body->value("phone").toString().trimmed();
    return RestReply::ok(RecordJson(context_.store).user(*user));
}

RestReply DirectoryApi::contactUsers(const RestRequest& request) {
    const qint64 page = std::max<qint64>(1, request.queryInt("page").value_or(1));
    const qint64 pageSize = std::clamp<qint64>(
        request.queryInt("page_size").value_or(kDefaultContactsPageSize), 1, kMaxContactsPageSize);
    const QList<User> users = context_.store.users();
    const RecordJson json(context_.store);
    QJsonArray list;
    // Pages count from 1: page 2 with a size of 500 starts at index 500. A page past the end gives
    // an empty list, still with the full total.
    for (qint64 i = (page - 1) * pageSize; i < users.size() && list.size() < pageSize; ++i)
        list.append(json.contactUser(users[i]));
    return RestReply::ok(QJsonObject{{"list", list}, {"total", users.size()}});
}

}  // namespace testserver
