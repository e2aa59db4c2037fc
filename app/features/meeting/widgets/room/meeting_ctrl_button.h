#pragma once

#include <QAbstractButton>

#include "features/meeting/pages/meeting_room_page_rules.h"
#include "features/meeting/widgets/room/meeting_glyphs.h"

namespace app {

// One button of the room's control bar: a filled circle with the glyph and a soft shadow, the
// label below on one line, shrunk to fit. Danger and off are red, active is blue, plain is white.
class MeetingCtrlButton : public QAbstractButton {
    Q_OBJECT
public:
    struct Metrics {
        int circle;
        int icon;
        int text;
    };
    static constexpr Metrics kWide{46, 20, 11};
    static constexpr Metrics kNarrow{50, 22, 10};
    static constexpr int kNarrowWidth = 76;
    static constexpr int kLabelGap = 5;
    static constexpr QRgb kPlainCircle = 0xFFFFFFFF;
    static constexpr QRgb kPlainIcon = 0xFF1E293B;
    static constexpr QRgb kPlainLabel = 0xEBFFFFFF;  // white at 92 %
    static constexpr QRgb kRedLabel = 0xFFFCA5A5;

    MeetingCtrlButton(QString label, MeetingGlyph glyph, room_page::CtrlLook look, bool wide,
                      QWidget* parent = nullptr);

    room_page::CtrlLook look() const { return look_; }
    MeetingGlyph glyph() const { return glyph_; }
    // The colours of the circle, the glyph and the label for the button's look.
    QColor circleColor() const;
    QColor iconColor() const;
    QColor labelColor() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const Metrics& metrics() const { return wide_ ? kWide : kNarrow; }

    MeetingGlyph glyph_;
    room_page::CtrlLook look_;
    bool wide_;
};

}  // namespace app
