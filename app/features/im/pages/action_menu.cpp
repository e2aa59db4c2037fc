/*
 * Builds a popup menu out of styled push buttons, each wrapped in a widget action so that the menu
 * lays it out as a row. The entry's value travels with the action for listing and with the click
 * handler for reporting.
 */
#include "features/im/pages/action_menu.h"

#include <QPushButton>
#include <QWidgetAction>

#include "core/theme/app_theme.h"

namespace app {

ActionMenu::ActionMenu(QWidget* parent) : QMenu(parent) {
    // The menu must be created with new, and callers must not use their pointer after it has
    // closed.
    setAttribute(Qt::WA_DeleteOnClose);
    setStyleSheet(QStringLiteral("QMenu{background:white;border:1px solid #E5E6EB;padding:4px 0;}"));
}

void ActionMenu::addEntry(const QString& glyph, const QString& text, const QString& value,
                          bool danger) {
    auto* action = new QWidgetAction(this);
    auto* row = new QPushButton(glyph + QStringLiteral("   ") + text, this);
    row->setObjectName(QStringLiteral("entry_") + value);
    row->setFlat(true);
    row->setCursor(Qt::PointingHandCursor);
    row->setMinimumSize(kMinWidth, kItemHeight);
    const QColor color = danger ? QColor(AppTheme::kError) : QColor(AppTheme::kTextPrimary);
    row->setStyleSheet(QStringLiteral("QPushButton{border:none;text-align:left;padding:0 20px 0 14px;"
                                      "font-size:14px;color:%1;background:transparent;}"
                                      "QPushButton:hover{background:#E9ECEF;}")
                           .arg(color.name()));
    // The action takes ownership of the button.
    action->setDefaultWidget(row);
    action->setData(value);
    addAction(action);
    // The button takes the mouse click itself, so the choice is reported from its signal and the
    // menu has to be closed by hand. The value goes out before close(), which sets off the
    // deletion.
    connect(row, &QPushButton::clicked, this, [this, value] {
        emit chosen(value);
        close();
    });
}

QStringList ActionMenu::values() const {
    QStringList out;
    for (QAction* a : actions()) out << a->data().toString();
    return out;
}

}  // namespace app
