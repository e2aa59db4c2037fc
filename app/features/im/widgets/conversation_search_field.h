#pragma once

#include <QWidget>

class QLineEdit;

namespace app {

// The search field above a conversation list, in a row of its own: the hint, a search glyph in
// front and a clear button. The messages screen and the wide layout's list panel differ only in
// their metrics.
class ConversationSearchField : public QWidget {
    Q_OBJECT
public:
    struct Metrics {
        int paddingH;  // left and right of the field
        int height;
        int iconSize;
    };
    static constexpr int kBottomGap = 8;

    ConversationSearchField(Metrics metrics, QWidget* parent = nullptr);

    QLineEdit* lineEdit() const { return edit_; }

signals:
    // The typed text, trimmed.
    void queryChanged(const QString& query);

private:
    QLineEdit* edit_;
};

}  // namespace app
