/*
 * Fetches the department tree and the user directory and turns the JSON replies into models.
 * listAllUsers drives the paging: each pass gets one page through fetchPage and hands it to
 * DirectoryGathering, which drops duplicates and decides whether to go on. The client pointer is
 * checked before each request, so a destroyed client ends in a cancel error instead of a dangling
 * reference. A refused reply becomes an empty result, while a reply of the wrong shape throws.
 */
#include "features/contact/services/contact_api.h"

#include <QJsonArray>
#include <QSet>
#include <QVariantMap>

#include "core/network/api_response.h"
#include "core/network/dio_client.h"
#include "core/utils/diag_log.h"
#include "engine/state/provider_container.h"
#include "shared/models/json_fields.h"
#include "shared/models/json_format_error.h"

namespace app {

namespace {

bool succeeded(const ApiResponse<QJsonValue>& reply) {
    return reply.code() == 0 && reply.data().has_value();
}

QJsonObject requireObject(const QJsonValue& data) {
    if (!data.isObject()) throw ResponseFormatError(QStringLiteral("\"data\" is not an object"));
    return data.toObject();
}

// QPointer turns null when the client is destroyed. The reference returned is meant for starting a
// request at once; look it up again after a co_await.
HttpClient& alive(const QPointer<HttpClient>& dio, const QString& path) {
    if (!dio) {
        HttpRequestOptions request;
        request.path = path;
        throw HttpRequestError(HttpErrorKind::cancel,
                               QStringLiteral("the HTTP client was replaced"), request);
    }
    return *dio;
}

const QString kUsersPath = QStringLiteral("/contacts/users");
const QString kDeptTreePath = QStringLiteral("/contacts/depts/tree");

// Collects the pages of the directory and says when the server has given every user. Kept out of
// the coroutine so that the paging loop stays a plain request-and-take.
class DirectoryGathering {
public:
    explicit DirectoryGathering(int pageSize) : pageSize_(pageSize) {}

    // Adds page |page|; false when no further page should be asked for.
    bool take(int page, ContactApi::UserPage next) {
        // The first page fixes the total for the whole run. A refused first page needs no branch
        // of its own: it is empty, hence short, and ends the paging below.
        if (page == 1) {
            all_.total = next.total;
        } else if (next.users.isEmpty() && next.total == 0) {
            // A refused later page: keep what was gathered.
            diagLog(QStringLiteral("CONTACT"),
                    QStringLiteral("directory page %1 refused; %2 users listed")
                        .arg(page)
                        .arg(all_.users.size()));
            return false;
        }
        qsizetype added = 0;
        for (ContactUserModel& user : next.users) {
            if (seen_.contains(user.id)) continue;
            seen_.insert(user.id);
            all_.users.append(std::move(user));
            ++added;
        }
        // With pages of 500 and a total of 1200, page 2 leaves 1000 users and asks on; page 3
        // brings 200 and stops. Moving the users out leaves the size of next.users unchanged.
        const bool shortPage = next.users.size() < pageSize_;
        // A total of 0 must not count as reached, or the first page would then be the last.
        const bool totalReached = all_.total > 0 && all_.users.size() >= all_.total;
        return !shortPage && !totalReached && added > 0;
    }

    ContactApi::UserPage result() { return std::move(all_); }

private:
    const int pageSize_;
    ContactApi::UserPage all_;
    QSet<qint64> seen_;
};

}  // namespace

ContactApi::ContactApi(HttpClient& dio) : dio_(&dio) {}

// Not a coroutine itself, so a destroyed client throws from the call and not from awaiting the
// task.
QCoro::Task<ContactApi::UserPage> ContactApi::listUsers(int page, int pageSize) {
    return fetchPage(alive(dio_, kUsersPath), page, pageSize);
}

QCoro::Task<ContactApi::UserPage> ContactApi::fetchPage(HttpClient& client, int page,
                                                        int pageSize) {
    const QVariantMap query{{QStringLiteral("page"), page},
                            {QStringLiteral("page_size"), pageSize}};
    const auto reply = co_await getRequest(client, kUsersPath, {}, query);
    if (!succeeded(reply)) co_return UserPage{};
    const QJsonObject data = requireObject(*reply.data());
    UserPage result;
    for (const QJsonValue& element : json_fields::readArray(data, QStringLiteral("list"))) {
        if (!element.isObject())
            throw JsonFormatError(QStringLiteral("list"), QStringLiteral("a list of objects"));
        result.users.append(ContactUserModel::fromJson(element.toObject()));
    }
    result.total = json_fields::readInt(data, QStringLiteral("total"));
    co_return result;
}

QCoro::Task<ContactApi::UserPage> ContactApi::listAllUsers(int pageSize) {
    // Held in the coroutine frame, because the ContactApi may be gone after the first co_await;
    // fetchPage is static and needs no object either.
    QPointer<HttpClient> dio = dio_;
    DirectoryGathering gathering(pageSize);
    // At the default page size this caps the run at 500,000 entries; reaching the cap returns what
    // was gathered, with no error.
    for (int page = 1; page <= kMaxUserPages; ++page) {
        UserPage next = co_await fetchPage(alive(dio, kUsersPath), page, pageSize);
        if (!gathering.take(page, std::move(next))) break;
    }
    co_return gathering.result();
}

QCoro::Task<QList<contact::DepartmentModel>> ContactApi::getDeptTree() {
    HttpClient& client = alive(dio_, kDeptTreePath);
    const auto reply = co_await getRequest(client, kDeptTreePath);
    if (!succeeded(reply)) co_return QList<contact::DepartmentModel>{};
    const QJsonValue data = *reply.data();
    if (!data.isArray()) throw ResponseFormatError(QStringLiteral("\"data\" is not a list"));
    QList<contact::DepartmentModel> tree;
    for (const QJsonValue& element : data.toArray()) {
        if (!element.isObject())
            throw JsonFormatError(QStringLiteral("data"), QStringLiteral("a list of objects"));
        tree.append(contact::DepartmentModel::fromJson(element.toObject()));
    }
    co_return tree;
}

// Watching dioProvider, not just reading it, is what rebuilds the ContactApi when the client
// changes.
const engine::Provider<ContactApi> contactApiProvider{
    [](engine::Ref& ref) { return std::make_shared<ContactApi>(ref.watch(dioProvider)); },
    {.name = QStringLiteral("contactApi")}};

}  // namespace app
