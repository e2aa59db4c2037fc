/*
 * Builds a column of flat buttons, one per action, and shows it inside a modal overlay. Each row
 * carries the string from message_actions::value, which travels from the click through chosen to
 * the callback given to open. The constructor can be used without open; in that case closing is up
 * to whoever listens to chosen.
 */
#include "features/im/widgets/message_actions_sheet.h"

#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/theme/app_theme.h"
#include "shared/widgets/modal_overlay.h"

namespace app {

MessageActionsSheet::MessageActionsSheet(const QList<MessageAction>& actions, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("messageActionsSheet"));
    // A plain QWidget subclass does not paint a style sheet background without this attribute.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#messageActionsSheet{background:white;border-radius:12px;}"));
    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(0, 8, 0, 8);
    l->setSpacing(0);
    for (MessageAction a : actions) {
        const QString value = message_actions::value(a);
        auto* row = new QPushButton(message_actions::label(a), this);
        row->setObjectName(QStringLiteral("sheet_") + value);
        // Rows appear in the order of the given list, and the first also becomes the focus proxy,
        // so focusing the sheet focuses that row. An empty list gives no rows and no proxy.
        row->setFlat(true);
        row->setAutoDefault(true);  // Enter picks the focused row, as Space does
        row->setFixedHeight(kRowHeight);
        row->setCursor(Qt::PointingHandCursor);
        const QColor color = message_actions::isDanger(a) ? QColor(AppTheme::kError)
                                                          : QColor(AppTheme::kTextPrimary);
        row->setStyleSheet(
            // Its own background, so that the theme's raised-button blue never shows through:
            // only the focused or hovered row stands out.
            QStringLiteral("QPushButton{border:none;text-align:left;padding:0 24px;"
                           "font-size:15px;color:%1;background:transparent;}"
                           "QPushButton:hover,QPushButton:focus{background:#E9ECEF;}")
                .arg(color.name()));
        l->addWidget(row);
        connect(row, &QPushButton::clicked, this, [this, value] { emit chosen(value); });
        // The keyboard starts on the first action.
        if (!focusProxy()) setFocusProxy(row);
    }
}

void MessageActionsSheet::open(QWidget* context, const QList<MessageAction>& actions,
                               std::function<void(const QString&)> onChosen) {
    auto* sheet = new MessageActionsSheet(actions);
    QPointer<ModalOverlay> overlay = new ModalOverlay(context, sheet, kWidth, true);
    // The overlay is the receiver, so the connection goes away with it. The lambda holds a guarded
    // pointer, which does not keep the overlay alive.
    connect(sheet, &MessageActionsSheet::chosen, overlay,
            [overlay, onChosen = std::move(onChosen)](const QString& value) {
                // Closing comes first so that a callback which opens another dialog does not do so
                // on top of this sheet.
                overlay->finish(0);
                onChosen(value);
            });
    overlay->open();
}

}  // namespace app
