#pragma once

#include <QWidget>

#include "features/im/models/conversation_member_model.h"

class QLabel;

namespace app {

// One row of the mention picker: an initial in a circle, the name, the role and, when selected,
// a tint, a bold blue name and a check mark.
class MentionMemberTile : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 44;
    static constexpr int kCircle = 28;

    explicit MentionMemberTile(const ConversationMemberModel& member, QWidget* parent = nullptr);

    const ConversationMemberModel& member() const { return member_; }
    void setSelected(bool selected);
    bool isSelected() const { return selected_; }

signals:
    void tapped();
    void hovered();

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    ConversationMemberModel member_;
    bool selected_ = false;
};

}  // namespace app
