#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <optional>

#include "features/contact/models/contact_user_model.h"
#include "features/contact/models/department_model.h"
#include "features/im/models/conversation_model.h"

namespace app {

// The contact directory as the screens see it, with the user's group conversations beside it.
struct ContactState {
    // What copyWith can replace; unset members keep their value, except error, which is always
    // replaced (leaving it unset clears the error).
    struct Changes {
        std::optional<QList<contact::DepartmentModel>> deptTree{};
        std::optional<QList<ContactUserModel>> users{};
        std::optional<QList<ConversationModel>> myGroups{};
        std::optional<bool> isLoading{};
        std::optional<QString> error{};
    };

    QList<contact::DepartmentModel> deptTree{};  // top-level departments with their subtrees
    QList<ContactUserModel> users{};             // in server order
    QList<ConversationModel> myGroups{};         // the group conversations of the conversation list
    bool isLoading = false;
    std::optional<QString> error{};

    ContactState copyWith(const Changes& changes) const;

    // Users by their deptId, in the order of users; users without a department fall under 0.
    QHash<qint64, QList<ContactUserModel>> usersByDept() const;
    // Whether |deptId| is a department anywhere in the tree.
    bool hasDepartment(qint64 deptId) const;
    // Users listed under no department of the tree: no department at all (deptId 0), or one the
    // tree does not hold. Screens show them as an unassigned group so that nobody drops out of the
    // list.
    QList<ContactUserModel> unassignedUsers() const;

    // Whether the department tree and the users are those of |other|.
    bool sameDirectoryAs(const ContactState& other) const;

    // Member by member, records field by field. The notifier announces no state equal to the last,
    // so a conversation-list change that leaves the groups as they were reaches no screen.
    friend bool operator==(const ContactState& a, const ContactState& b);
};

}  // namespace app
