/*
 * Tags a page with a dynamic property and finds it by walking up the parents, so a dialog's
 * closing can hang on that page's deletion.
 */
#include "shared/widgets/dialog_owner.h"

#include <QVariant>
#include <QWidget>

namespace app::dialog_owner {

namespace {
constexpr const char* kOwnerProperty = "dialogOwner";
}  // namespace

void mark(QWidget* page) {
    if (page) page->setProperty(kOwnerProperty, true);
}

QWidget* of(const QWidget* context) {
    for (const QWidget* w = context; w; w = w->parentWidget()) {
        if (w->property(kOwnerProperty).toBool()) return const_cast<QWidget*>(w);
    }
    return nullptr;
}

void closeWith(QObject* dialog, const QWidget* context, std::function<void()> close) {
    QWidget* owner = of(context);
    if (!owner || !dialog || !close) return;
    // |dialog| is the context object: once it is deleted, Qt drops the connection.
    QObject::connect(owner, &QObject::destroyed, dialog, std::move(close));
}

}  // namespace app::dialog_owner
