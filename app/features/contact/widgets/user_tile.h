#pragma once

#include "features/contact/models/contact_user_model.h"
#include "features/contact/widgets/tap_row.h"

namespace app {

class AvatarWidget;

// One directory user on the contacts screen. A tap on the avatar opens the user's card; a tap
// anywhere else emits tapped().
class UserTile : public TapRow {
    Q_OBJECT
public:
    static constexpr int kHeight = 60;
    static constexpr int kAvatarSize = 40;
    static constexpr int kStatusDotSize = 10;

    explicit UserTile(ContactUserModel user, QWidget* parent = nullptr);

    const ContactUserModel& user() const { return user_; }
    AvatarWidget* avatar() const { return avatar_; }
    // The role name, or the department name when there is no role.
    static QString subtitleOf(const ContactUserModel& user);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    ContactUserModel user_;
    AvatarWidget* avatar_;
};

}  // namespace app
