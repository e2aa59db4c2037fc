/*
 * Turns a role number into a coloured tag: faceFor() picks the text and colours, and the
 * constructor applies them once as a style sheet.
 */
#include "features/meeting/widgets/room/role_badge.h"

#include "core/i18n/i18n.h"
#include "core/theme/app_theme.h"
#include "features/meeting/models/meeting_model.h"

namespace app {

RoleBadge::Face RoleBadge::faceFor(int role) {
    switch (role) {
        case meeting_role::kHost:
            return {app::tr(QStringLiteral("meeting.host")), Qt::white, QColor(AppTheme::kPrimary)};
        case meeting_role::kSpeaker:
            return {app::tr(QStringLiteral("meeting.speaker")), Qt::white, QColor(kGreen)};
        default:
            return {app::tr(QStringLiteral("meeting.viewer")), QColor(kViewerText),
                    QColor(kViewerBackground)};
    }
}

RoleBadge::RoleBadge(int role, QWidget* parent) : PlainLabel(parent), role_(role) {
    setObjectName(QStringLiteral("roleBadge"));
    const Face face = faceFor(role);
    setText(face.text);
    setAlignment(Qt::AlignCenter);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // The selector matches the object name set above, so the two must change together. name()
    // gives "#rrggbb" without alpha: a speaker gets color:#ffffff and background:#10b981. The
    // first arg() call fills %1 and %2 together, the second fills %3.
    setStyleSheet(QStringLiteral("#roleBadge{color:%1;background:%2;border-radius:4px;"
                                 "padding:1px 6px;font-size:%3px;}")
                      .arg(face.color.name(), face.background.name())
                      .arg(kFontSize));
}

}  // namespace app
