#pragma once

#include <QWidget>
#include <vector>

#include "core/shell/shell_rules.h"

namespace app {

// The narrow layout's navigation bar: one item per visible entry, the profile included, every
// label always shown. It is one stop of the Tab chain, like a tab bar: Left and Right move the
// focus frame between the items, Enter or Space taps the framed one.
class BottomBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 60;
    static constexpr int kIconSize = 24;
    static constexpr int kSelectedIconSize = 26;
    static constexpr int kLabelSize = 12;
    static constexpr int kSelectedLabelSize = 13;
    static constexpr int kIconTop = 8;
    static constexpr int kLabelGap = 4;
    static constexpr QRgb kBackground = 0xFFFFFFFF;
    static constexpr QRgb kDivider = 0xFFE5E6EB;  // a hairline above, no shadow
    static constexpr QRgb kUnselected = 0xFF555555;
    static constexpr QRgb kSelected = 0xFF2F6BFF;
    static constexpr qreal kFocusRadius = 8;

    explicit BottomBar(QWidget* parent = nullptr);

    // |selectedPosition| is an index into |entries|.
    void setModel(std::vector<shell::NavEntry> entries, int selectedPosition, int unreadCount);

    const std::vector<shell::NavEntry>& entries() const { return entries_; }
    int selectedPosition() const { return selected_; }
    int unreadCount() const { return unread_; }
    // The item the keyboard is on.
    int focusedPosition() const { return focused_; }
    // The area of item |position|, for taps.
    QRect itemRect(int position) const;

    QSize sizeHint() const override { return {0, kHeight}; }

signals:
    // The branch of the tapped item.
    void tapped(int branchIndex);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;

private:
    std::vector<shell::NavEntry> entries_;
    int selected_ = 0;
    int unread_ = 0;
    int focused_ = 0;
};

}  // namespace app
