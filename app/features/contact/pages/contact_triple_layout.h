#pragma once

#include <QWidget>

#include "engine/state/subscription.h"
#include "features/contact/models/contact_user_model.h"
#include "features/im/models/conversation_model.h"

class QStackedWidget;

namespace engine {
class ProviderContainer;
}

namespace app {

class ContactDetailPanel;
class ContactListPanel;

// The wide layout of the contacts branch: the directory beside the chosen user's details, or an
// empty state. A group row, and sending a message, open that conversation in the messages branch.
class ContactTripleLayout : public QWidget {
    Q_OBJECT
public:
    explicit ContactTripleLayout(engine::ProviderContainer& container, QWidget* parent = nullptr);
    ~ContactTripleLayout() override;

    ContactListPanel* panel() const { return panel_; }
    // Null while nobody is selected.
    ContactDetailPanel* details() const { return details_; }
    bool showsEmptyState() const;

    // What the directory's rows do.
    void selectUser(const ContactUserModel& user);
    void selectGroup(const ConversationModel& group);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void render();

    engine::ProviderContainer& container_;
    engine::Subscription contactSelection_;
    engine::Subscription convSelection_;
    ContactListPanel* panel_ = nullptr;
    QStackedWidget* right_ = nullptr;
    QWidget* empty_ = nullptr;
    ContactDetailPanel* details_ = nullptr;
    qint64 shownUserId_ = 0;
    bool refreshedOnce_ = false;
};

}  // namespace app
