#pragma once

#include <QString>
#include <QWidget>

#include "features/meeting/widgets/meeting_list/meeting_tab_glyph.h"
#include "shared/widgets/tap_gesture.h"

namespace app {

// One action of the meetings tab (quick meeting, join, schedule): an icon over or beside a title
// and a subtitle. A tap anywhere on it, or Enter or Space while it has the focus, emits tapped.
class MeetingActionTile : public QWidget {
    Q_OBJECT
public:
    enum class Look {
        narrowPrimary,  // accent fill, white texts, icon in a round badge above them
        narrow,         // light grey fill with a border, accent icon
        widePrimary,    // accent gradient, large white title
        wideSmall,      // white card, icon in a tinted square
    };

    static constexpr QRgb kGradientStart = 0xFF2F6BFF;
    static constexpr QRgb kGradientEnd = 0xFF1A56E8;
    static constexpr QRgb kNarrowFill = 0xFFF7F8FA;
    static constexpr QRgb kTint = 0xFFE8F0FF;
    static constexpr int kRadius = 12;
    static constexpr int kBadgeSize = 40;
    static constexpr int kIconSize = 22;

    MeetingActionTile(Look look, MeetingTabGlyph::Kind icon, const QString& title,
                      const QString& subtitle, QWidget* parent = nullptr);

    Look look() const { return look_; }
    bool isPrimary() const { return look_ == Look::narrowPrimary || look_ == Look::widePrimary; }
    const QString& title() const { return title_; }

signals:
    void tapped();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    Look look_;
    QString title_;
    TapGesture tap_;
};

}  // namespace app
