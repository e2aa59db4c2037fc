#pragma once

#include <QFrame>
#include <QList>
#include <optional>

#include "features/im/models/conversation_member_model.h"

class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace app {

class MentionMemberTile;

// The mention picker's box: the candidates filtered by the query, one highlighted, or a notice
// when none is left. The composer places it above the input, passes it the keys that move the
// highlight, and closes it.
class MentionPopup : public QFrame {
    Q_OBJECT
public:
    static constexpr int kWidth = 260;
    static constexpr int kMaxHeight = 240;

    explicit MentionPopup(QWidget* parent = nullptr);

    // The candidates stay fixed while the popup is open.
    void setCandidates(const QList<ConversationMemberModel>& candidates, bool noMembers);
    void setQuery(const QString& query, int index);
    QList<ConversationMemberModel> shown() const { return shown_; }
    int index() const { return index_; }
    QString notice() const;
    // Moves the highlight |step| rows, stopping at the first and the last; false with no rows.
    bool moveHighlight(int step);
    // The highlighted candidate, none when no candidate is shown.
    std::optional<ConversationMemberModel> highlighted() const;

signals:
    void chosen(const app::ConversationMemberModel& member);

private:
    void rebuild();
    void showHighlight();

    QList<ConversationMemberModel> candidates_;
    QList<ConversationMemberModel> shown_;
    QList<MentionMemberTile*> tiles_;
    bool noMembers_ = false;
    QString query_;
    int index_ = 0;
    QScrollArea* scroll_;
    QWidget* rows_;
    QVBoxLayout* rowsLayout_;
    QLabel* notice_;
};

}  // namespace app
