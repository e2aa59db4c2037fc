#pragma once

#include "features/contact/widgets/tap_row.h"

class QLabel;

namespace app {

// A section header of the wide directory on a light grey band: arrow, bold title, count.
class ExpandableHeader : public TapRow {
    Q_OBJECT
public:
    static constexpr int kHeight = 36;
    static constexpr int kBaseInset = 16;
    static constexpr int kNestedIndent = 16;

    ExpandableHeader(const QString& title, int count, bool expanded, int indent,
                     QWidget* parent = nullptr);

    const QString& title() const { return title_; }
    int count() const { return count_; }
    bool isExpanded() const { return expanded_; }

private:
    QString title_;
    int count_;
    bool expanded_;
};

}  // namespace app
