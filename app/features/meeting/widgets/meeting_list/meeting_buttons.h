#pragma once

#include <QString>
#include <optional>

#include "features/meeting/widgets/meeting_list/meeting_tab_glyph.h"

class QPushButton;
class QWidget;

// The buttons of the meetings tab's cards and rows.
namespace app::meeting_buttons {

inline constexpr int kHeight = 32;
inline constexpr int kMinWidth = 88;
inline constexpr int kIconSize = 16;

// Filled with the accent colour, white text.
QPushButton* filled(const QString& text, QWidget* parent);
// A thin border in |accent| (or grey), with an optional leading icon.
QPushButton* outlined(const QString& text, QWidget* parent, bool accent = false,
                      std::optional<MeetingTabGlyph::Kind> icon = std::nullopt);

}  // namespace app::meeting_buttons
