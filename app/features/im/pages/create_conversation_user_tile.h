#pragma once

#include <QWidget>

#include "features/contact/models/contact_user_model.h"

namespace app {

class ElidedLabel;

// One directory row of the new-conversation picker: avatar (greyed dot when the user is not in
// normal standing), name with a "me" tag, role or department, and a check circle. A tap, or
// Enter or Space while it has focus (a frame shows it), emits tapped().
class CreateConversationUserTile : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 64;
    static constexpr int kAvatarSize = 42;
    static constexpr int kStatusDot = 12;
    static constexpr int kCheckSize = 22;
    static constexpr int kNameSize = 15;
    static constexpr int kDetailSize = 13;
    static constexpr qreal kFocusRadius = 6;
    static constexpr QRgb kMeTagBackground = 0xFFE8F0FF;
    static constexpr QRgb kStatusDotColor = 0xFFB0B3B8;
    static constexpr QRgb kCheckOutline = 0xFFC0C4CC;

    CreateConversationUserTile(const ContactUserModel& user, bool selected, bool isMe,
                               QWidget* parent = nullptr);

    const ContactUserModel& user() const { return user_; }
    bool isSelected() const { return selected_; }
    bool isMe() const { return isMe_; }
    void setSelected(bool selected);

signals:
    void tapped();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QRect checkRect() const;

    ContactUserModel user_;
    bool selected_;
    bool isMe_;
};

}  // namespace app
