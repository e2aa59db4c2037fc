/*
 * Builds a flat arrow button, 36 pixels square, as a child of |parent|, with a translated tooltip
 * and its look held in one style sheet.
 */
#include "shared/widgets/back_button.h"

#include <QToolButton>

#include "core/i18n/i18n.h"
#include "shared/widgets/keyboard_tap.h"
#include "shared/widgets/plain_label.h"

namespace app {

namespace {
constexpr int kSize = 36;
}  // namespace

QToolButton* makeBackButton(QWidget* parent) {
    auto* back = new QToolButton(parent);
    back->setObjectName(QStringLiteral("backButton"));
    back->setText(QStringLiteral("\u2190"));
    back->setToolTip(plainToolTip(app::tr(QStringLiteral("common.back"))));
    back->setAutoRaise(true);
    back->setCursor(Qt::PointingHandCursor);
    back->setFixedSize(kSize, kSize);
    // The focus rules are appended rather than set by a second call, because setStyleSheet()
    // replaces the earlier sheet and would lose the normal and hover looks.
    back->setStyleSheet(QStringLiteral("QToolButton{font-size:18px;color:#1A1A1A;border:none;"
                                       "border-radius:6px;}QToolButton:hover{background:#E9ECEF;}") +
                      KeyboardTap::focusFrameSheet(QStringLiteral("QToolButton")));
    return back;
}

}  // namespace app
