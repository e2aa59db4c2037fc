#pragma once

#include <QWidget>

#include "features/contact/models/contact_user_model.h"

class QAbstractButton;

namespace app {

// One picked user in the new-conversation strip: an avatar with a red remove mark at its upper
// right and the name under it. The mark emits removeRequested().
class CreateConversationPickedChip : public QWidget {
    Q_OBJECT
public:
    static constexpr int kAvatarSize = 42;
    static constexpr int kMarkSize = 16;
    static constexpr int kWidth = 56;
    static constexpr int kNameSize = 11;

    explicit CreateConversationPickedChip(const ContactUserModel& user, QWidget* parent = nullptr);

    const ContactUserModel& user() const { return user_; }
    QAbstractButton* removeMark() const { return mark_; }

signals:
    void removeRequested();

private:
    ContactUserModel user_;
    QAbstractButton* mark_ = nullptr;
};

}  // namespace app
