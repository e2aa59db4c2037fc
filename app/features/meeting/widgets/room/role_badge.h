#pragma once

#include <QColor>
#include <QString>

#include "shared/widgets/plain_label.h"

namespace app {

// A member's meeting role as a small coloured tag.
class RoleBadge : public PlainLabel {
    Q_OBJECT
public:
    static constexpr int kFontSize = 10;
    static constexpr QRgb kGreen = 0xFF10B981;
    static constexpr QRgb kViewerText = 0xFF757575;
    static constexpr QRgb kViewerBackground = 0xFFEEEEEE;

    struct Face {
        QString text;
        QColor color;
        QColor background;
    };
    // Host, speaker, and every other value as a viewer.
    static Face faceFor(int role);

    explicit RoleBadge(int role, QWidget* parent = nullptr);
    int role() const { return role_; }

private:
    int role_;
};

}  // namespace app
