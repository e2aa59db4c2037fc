#pragma once

#include "features/contact/widgets/contact_glyph.h"
#include "features/contact/widgets/tap_row.h"

namespace app {

// A 48 x 48 rounded square with an icon and a label under it; all of it is tappable.
class ActionButton : public TapRow {
    Q_OBJECT
public:
    static constexpr int kSquare = 48;
    static constexpr int kIconSize = 24;

    ActionButton(ContactGlyph::Kind icon, const QString& label, QWidget* parent = nullptr);

    const QString& label() const { return label_; }

private:
    QString label_;
};

}  // namespace app
