#pragma once

#include <QAbstractButton>
#include <optional>

#include "features/meeting/widgets/room/meeting_glyphs.h"

namespace app {

// A pill of the room's top bar: an optional glyph, the label and a red count badge when above 0;
// filled blue while active, dark and translucent otherwise.
class MeetingToolButton : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int kHeight = 30;
    static constexpr int kPaddingH = 12;
    static constexpr int kIconSize = 14;
    static constexpr int kGap = 5;
    static constexpr int kTextSize = 12;
    static constexpr int kBadgeHeight = 16;
    static constexpr QRgb kInactive = 0x8C1E293B;  // dark, translucent

    MeetingToolButton(QString label, std::optional<MeetingGlyph> glyph, bool active,
                      int badgeCount = 0, QWidget* parent = nullptr);

    bool isActive() const { return active_; }
    int badgeCount() const { return badge_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QFont labelFont() const;

    std::optional<MeetingGlyph> glyph_;
    bool active_;
    int badge_;
};

}  // namespace app
