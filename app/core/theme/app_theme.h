#pragma once

#include <QColor>
#include <QFont>
#include <QStringList>

#include "core/theme/theme_data.h"
#include "engine/router/transition.h"

class QApplication;

namespace app {

// The client's single, light visual theme: colours, fonts, radii and sizes shared by every screen,
// and the application-wide style (palette, style sheet, text-field painting) built from them.
class AppTheme {
public:
    AppTheme() = delete;

    // Brand and state colours (opaque).
    static constexpr QRgb kPrimary = 0xFF2F6BFF;  // primary action, selected entry, focused field
    static constexpr QRgb kSecondary = 0xFF1B2531;
    static constexpr QRgb kSurface = 0xFFFFFFFF;
    static constexpr QRgb kError = 0xFFF56C6C;    // failures and the danger action
    static constexpr QRgb kSuccess = 0xFF10B981;  // finished actions
    static constexpr QRgb kSelectedBackground = 0xFFE8F0FF;
    static constexpr QRgb kCloseHover = 0xFFE81123;

    // Neutral colours.
    static constexpr QRgb kPageBackground = 0xFFF5F6F8;
    static constexpr QRgb kCard = 0xFFFFFFFF;
    static constexpr QRgb kTextPrimary = 0xFF1A1A1A;    // titles, top-bar content
    static constexpr QRgb kTextSecondary = 0xFF555555;  // unselected entries, window title
    static constexpr QRgb kTextTertiary = 0xFF999999;   // unselected rail entries, hints
    static constexpr QRgb kTextBody = 0xFF666666;       // dialog bodies, secondary lines
    static constexpr QRgb kTextDisabled = 0xFFC0C4CC;
    static constexpr QRgb kDivider = 0xFFE5E6EB;
    static constexpr QRgb kFieldFill = 0xFFEFF1F4;
    static constexpr QRgb kFieldOutline = 0xFFE5E6EB;
    static constexpr QRgb kHoverFill = 0xFFE9ECEF;
    static constexpr QRgb kPressedFill = 0xFFF2F3F5;
    static constexpr QRgb kPrimaryDisabled = 0xFFA9C1FF;
    static constexpr QRgb kPrimaryHover = 0xFF4D82FF;
    static constexpr QRgb kPrimaryPressed = 0xFF2559DB;
    static constexpr QRgb kBarrier = 0x8A000000;  // dims the window behind a modal dialog

    // Text fields.
    static constexpr qreal kFieldOutlineWidth = 1.0;
    static constexpr qreal kFieldFocusedOutlineWidth = 1.5;
    static constexpr int kFieldRadius = 8;
    static constexpr int kFieldPaddingH = 12;
    static constexpr int kFieldMinHeight = 40;

    // Raised (primary) buttons.
    static constexpr int kButtonTextSize = 15;
    static constexpr int kButtonRadius = 8;
    static constexpr int kButtonMinHeight = 40;
    static constexpr int kButtonPaddingH = 20;

    // Top bars.
    static constexpr int kTopBarTitleSize = 17;
    static constexpr int kTopBarHeight = 56;

    // Side navigation rail (wide layout).
    static constexpr QRgb kRailUnselected = 0xFF999999;
    static constexpr int kRailLabelSize = 12;
    static constexpr int kRailIconSize = 22;
    static constexpr int kRailSelectedLabelSize = 13;
    static constexpr int kRailSelectedIconSize = 26;

    // Bottom navigation bar (narrow layout).
    static constexpr QRgb kBottomBarUnselected = 0xFF555555;
    static constexpr int kBottomBarLabelSize = 12;
    static constexpr int kBottomBarIconSize = 24;
    static constexpr int kBottomBarSelectedLabelSize = 13;
    static constexpr int kBottomBarSelectedIconSize = 26;

    // Dialogs and cards.
    static constexpr int kDialogRadius = 12;
    static constexpr int kCardRadius = 12;

    // Widgets opt into a themed look by this dynamic property; its values follow.
    static constexpr const char* kRoleProperty = "themeRole";
    static constexpr const char* kRoleCard = "card";
    static constexpr const char* kRoleTopBar = "topBar";
    static constexpr const char* kRoleTopBarTitle = "topBarTitle";
    static constexpr const char* kRoleDivider = "divider";
    static constexpr const char* kRoleTextButton = "textButton";

    // The font family of all text, then the families used where it is not installed (CJK first, so
    // that Chinese text never falls back to boxes).
    static constexpr const char* kFontFamily = "Microsoft YaHei";
    static const QStringList& fontFamilies();

    // The theme at |textScale| (the process-wide text scale): a new value on every call.
    static ThemeData light(double textScale = 1.0);

    // Installs the theme on the whole application and remembers |textScale| for font().
    static void apply(QApplication& app, double textScale = 1.0);
    static double textScale();

    // The theme font at |pixelSize| logical pixels (before the text scale) and |weight|.
    static QFont font(qreal pixelSize, QFont::Weight weight = QFont::Normal);
    // |pixelSize| under the current text scale, as the whole pixels a font can take.
    static int scaledPixelSize(qreal pixelSize);

    static QColor color(QRgb argb) { return QColor::fromRgba(argb); }

    // Pages change at once on the desktop.
    static engine::Transition pageTransition() { return engine::Transition::none(); }
};

}  // namespace app
