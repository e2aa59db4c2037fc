#pragma once

#include <QString>
#include <QWidget>

#include "engine/state/subscription.h"
#include "features/im/models/conversation_model.h"

class QLineEdit;
class QStackedWidget;
class QToolButton;

namespace engine {
class ProviderContainer;
}

namespace app {

class ConversationListView;

// The wide chat layout's left pane: title, create button, search and the conversation list with
// the selected row marked. Emits what the user picks; the layout keeps the selection.
class ConversationListPanel : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 280;

    explicit ConversationListPanel(engine::ProviderContainer& container, QWidget* parent = nullptr);

    void setSelectedId(qint64 id);
    qint64 selectedId() const;
    const QString& query() const { return query_; }
    // Everything for an empty query; else display names containing it, letter case ignored.
    static QList<ConversationModel> filter(const QList<ConversationModel>& list, const QString& query);
    QList<ConversationModel> filteredList() const;
    bool showsSpinner() const;

    ConversationListView* listView() const { return list_; }
    QLineEdit* searchField() const { return search_; }
    QToolButton* addButton() const { return add_; }

signals:
    void conversationSelected(const ConversationModel& conversation);
    void createRequested();

private:
    void render();

    engine::ProviderContainer& container_;
    engine::Subscription subscription_;
    QString query_;
    QLineEdit* search_ = nullptr;
    QToolButton* add_ = nullptr;
    QStackedWidget* body_ = nullptr;
    QWidget* loading_ = nullptr;
    ConversationListView* list_ = nullptr;
};

}  // namespace app
