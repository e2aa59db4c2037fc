#pragma once

#include <QCoroTask>
#include <QList>
#include <QPointer>

#include "engine/state/provider.h"
#include "features/contact/models/contact_user_model.h"
#include "features/contact/models/department_model.h"

namespace app {

class HttpClient;

// The client of the contact directory's endpoints over the shared HTTP client. A non-zero envelope
// code answers the empty result; transport failures and error statuses pass on as HttpRequestError,
// records of the wrong shape as JsonFormatError. A call in flight does not need this object to stay
// alive; when the HTTP client is replaced between two pages of listAllUsers, the call fails with
// HttpRequestError (kind cancel).
class ContactApi {
public:
    static constexpr int kUsersPageSize = 500;
    // Stops a server that ignores "page" from being asked forever.
    static constexpr int kMaxUserPages = 1000;

    struct UserPage {
        QList<ContactUserModel> users;
        qint64 total = 0;  // the server's count of all users
    };

    explicit ContactApi(HttpClient& dio);

    // One page of the directory (pages start at 1).
    QCoro::Task<UserPage> listUsers(int page = 1, int pageSize = kUsersPageSize);
    // Every user of the directory, asking page after page until the server has given them all (its
    // total reached, a short or empty page, or a page with no user not seen before). A refusal
    // after the first page keeps the users gathered so far.
    QCoro::Task<UserPage> listAllUsers(int pageSize = kUsersPageSize);
    // The top-level departments, each with its subtree.
    QCoro::Task<QList<contact::DepartmentModel>> getDeptTree();

private:
    // |client| must outlive the request (the HTTP client's own calls require the same).
    static QCoro::Task<UserPage> fetchPage(HttpClient& client, int page, int pageSize);

    QPointer<HttpClient> dio_;
};

// A new ContactApi around the current shared HTTP client; rebuilt whenever that client is.
extern const engine::Provider<ContactApi> contactApiProvider;

}  // namespace app
