#pragma once

#include <QHash>
#include <QWidget>

#include "engine/state/subscription.h"
#include "features/contact/models/contact_user_model.h"
#include "features/im/models/conversation_model.h"

class QScrollArea;

namespace engine {
class ProviderContainer;
}

namespace app {

// The wide layout's directory: the user's groups, then the users by top-level department, each
// section folding open and closed. The open flags live as long as the panel.
class ContactListPanel : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 280;

    explicit ContactListPanel(engine::ProviderContainer& container, QWidget* parent = nullptr);

    void setSelection(qint64 selectedUserId, qint64 selectedGroupId);

    // The rows as built now, where the headers and items are.
    QWidget* content() const;
    bool groupsExpanded() const { return groupsExpanded_; }
    bool contactsExpanded() const { return contactsExpanded_; }

signals:
    void userSelected(const ContactUserModel& user);
    void groupSelected(const ConversationModel& group);

private:
    void render();
    bool deptOpen(const QString& key);

    engine::ProviderContainer& container_;
    engine::Subscription contacts_;
    qint64 selectedUserId_ = 0;
    qint64 selectedGroupId_ = 0;
    bool groupsExpanded_ = true;
    bool contactsExpanded_ = true;
    QHash<QString, bool> deptExpanded_;
    QScrollArea* scroll_ = nullptr;
};

}  // namespace app
