#pragma once

#include <QHash>
#include <QWidget>
#include <functional>

#include "engine/state/subscription.h"
#include "features/contact/models/contact_user_model.h"
#include "features/contact/pages/contact_sections.h"
#include "features/im/models/conversation_model.h"
#include "shared/widgets/lazy_row_column.h"

class QScrollArea;

namespace engine {
class ProviderContainer;
}

namespace app {

// The wide layout's directory: the user's groups, then the users by top-level department, each
// section folding open and closed. The open flags live as long as the panel. Rows are built as they
// scroll into view, and a change rebuilds only the rows whose content changed.
class ContactListPanel : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 280;

    explicit ContactListPanel(engine::ProviderContainer& container, QWidget* parent = nullptr);

    void setSelection(qint64 selectedUserId, qint64 selectedGroupId);

    // The rows as built now (on screen and near it), where the headers and items are.
    QWidget* content() const;
    bool groupsExpanded() const { return groupsExpanded_; }
    bool contactsExpanded() const { return contactsExpanded_; }

signals:
    void userSelected(const ContactUserModel& user);
    void groupSelected(const ConversationModel& group);

private:
    using Row = LazyRowColumn::Row;

    void onContactsChanged(const ContactState& previous, const ContactState& next);
    void render();
    bool deptOpen(const QString& key);
    const QList<contact_sections::DeptSection>& sections(const ContactState& state);
    Row headerRow(const QString& title, int count, bool open, int indent,
                  std::function<void()> onTap);
    Row userRow(const ContactUserModel& user);
    Row groupRow(const ConversationModel& group);

    engine::ProviderContainer& container_;
    engine::Subscription contacts_;
    qint64 selectedUserId_ = 0;
    qint64 selectedGroupId_ = 0;
    bool groupsExpanded_ = true;
    bool contactsExpanded_ = true;
    QHash<QString, bool> deptExpanded_;
    contact_sections::RowGenerations generations_;
    QList<contact_sections::DeptSection> sections_;
    bool sectionsStale_ = true;
    QScrollArea* scroll_ = nullptr;
    LazyRowColumn* rows_ = nullptr;
};

}  // namespace app
