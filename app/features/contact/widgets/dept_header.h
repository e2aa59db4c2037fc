#pragma once

#include "shared/widgets/plain_label.h"

namespace app {

// A caption row of the contacts screen: one department, or one kind of search result.
class DeptHeader : public PlainLabel {
    Q_OBJECT
public:
    static constexpr int kHeight = 30;

    explicit DeptHeader(const QString& text, QWidget* parent = nullptr);
};

}  // namespace app
