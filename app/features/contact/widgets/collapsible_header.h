#pragma once

#include "features/contact/widgets/tap_row.h"

class QLabel;

namespace app {

class ContactGlyph;

// A section header of the contacts screen: "title (count unit)" beside an arrow that points down
// while the section is open.
class CollapsibleHeader : public TapRow {
    Q_OBJECT
public:
    static constexpr int kHeight = 40;

    CollapsibleHeader(const QString& title, int count, const QString& unit, bool expanded,
                      QWidget* parent = nullptr);

    QString text() const;
    bool isExpanded() const { return expanded_; }

private:
    QLabel* label_;
    ContactGlyph* arrow_;
    bool expanded_;
};

}  // namespace app
