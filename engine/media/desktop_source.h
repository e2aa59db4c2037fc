#pragma once

#include <QString>

namespace engine::media {

enum class DesktopSourceKind { Screen, Window };

// Something a screen share can capture: a whole screen or one window.
struct DesktopSource {
    QString id;
    QString name;
    DesktopSourceKind kind = DesktopSourceKind::Screen;
    friend bool operator==(const DesktopSource&, const DesktopSource&) = default;
};

}  // namespace engine::media
