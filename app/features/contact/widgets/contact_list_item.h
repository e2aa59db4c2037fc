#pragma once

#include "features/contact/widgets/tap_row.h"

namespace app {

// One row of the wide directory: avatar, name (blue when selected) and an optional subtitle.
class ContactListItem : public TapRow {
    Q_OBJECT
public:
    static constexpr int kHeight = 56;
    static constexpr int kAvatarSize = 40;

    ContactListItem(const QString& name, const QString& avatarUrl, const QString& subtitle,
                    bool selected, QWidget* parent = nullptr);

    const QString& name() const { return name_; }
    bool isSelected() const { return selected_; }

private:
    QString name_;
    bool selected_;
};

}  // namespace app
