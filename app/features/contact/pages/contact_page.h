#pragma once

#include <QCoroTask>
#include <QWidget>

#include "engine/state/subscription.h"
#include "features/contact/models/contact_user_model.h"
#include "features/contact/pages/contact_sections.h"
#include "features/im/models/conversation_model.h"
#include "shared/widgets/lazy_row_column.h"

class QLineEdit;
class QScrollArea;
class QToolButton;

namespace engine {
class ProviderContainer;
}

namespace app {

class ChatSnackBar;
struct ContactState;

// The contacts screen of the narrow layout ("/contact"): the user's groups and the directory by
// top-level department, with a search over both. A group opens its chat; a user opens the
// one-to-one chat that the server creates or finds. Rows are built as they scroll into view, and a
// change rebuilds only the rows whose content changed.
class ContactPage : public QWidget {
    Q_OBJECT
public:
    static constexpr int kCreatingNoticeMs = 1000;
    static constexpr int kFailureNoticeMs = 3000;

    // What the body shows.
    enum class Body { loading, error, empty, list, search };

    explicit ContactPage(engine::ProviderContainer& container, QWidget* parent = nullptr);
    ~ContactPage() override;

    QLineEdit* searchField() const { return search_; }
    QToolButton* refreshButton() const { return refresh_; }
    Body body() const { return body_; }
    // The body's current content, where the rows are (those built: on screen and near it).
    QWidget* content() const;
    QString lastNotice() const;
    bool groupsExpanded() const { return groupsExpanded_; }
    bool contactsExpanded() const { return contactsExpanded_; }

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    using Row = LazyRowColumn::Row;
    // A department section of the list with its caption, kept while the directory stays the same.
    struct Section {
        QString caption;
        QList<ContactUserModel> users;
    };

    void onContactsChanged(const ContactState& previous, const ContactState& next);
    void onQueryChanged(const QString& text);
    void render();
    void showRows(QList<Row> rows);
    QList<Row> listRows(const ContactState& state);
    QList<Row> searchRows(const ContactState& state);
    Row userRow(const ContactUserModel& user);
    Row groupRow(const ConversationModel& group);
    static Row captionRow(const QString& caption);
    // A collapsible header that flips |expanded| and renders again when tapped.
    Row sectionHeaderRow(const QString& name, const QString& title, int count,
                         const QString& unit, bool ContactPage::*expanded);
    const QList<Section>& sections(const ContactState& state);
    QWidget* buildEmpty(const QString& text);
    QWidget* buildError(const QString& error);
    QWidget* buildLoading();
    void refreshDirectory();
    void openGroup(const ConversationModel& group);
    QCoro::Task<void> startChatWithUser(ContactUserModel user);

    engine::ProviderContainer& container_;
    engine::Subscription subscription_;
    QString query_;
    bool searching_ = false;
    bool groupsExpanded_ = true;
    bool contactsExpanded_ = true;
    bool refreshedOnce_ = false;
    contact_sections::RowGenerations generations_;
    QList<Section> sections_;
    bool sectionsStale_ = true;
    Body body_ = Body::empty;
    QLineEdit* search_ = nullptr;
    QToolButton* refresh_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    ChatSnackBar* notice_ = nullptr;
};

}  // namespace app
