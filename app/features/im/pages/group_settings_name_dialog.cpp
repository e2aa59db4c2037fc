/*
 * Sets up the shared text field dialog for renaming a group: the texts, limits and object names go
 * in as options, and the base class does the rest.
 */
#include "features/im/pages/group_settings_name_dialog.h"

#include "core/i18n/i18n.h"
#include "core/theme/app_theme.h"

namespace app {

namespace {

// A free function because its result is needed for the base constructor, before any part of this
// object exists.
TextFieldDialog::Options nameOptions() {
    TextFieldDialog::Options o;
    o.title = app::tr(QStringLiteral("im.editGroupName"));
    o.placeholder = app::tr(QStringLiteral("im.groupNameInputHint"));
    o.confirmText = app::tr(QStringLiteral("common.save"));
    o.confirmColor = QColor::fromRgba(AppTheme::kPrimary);
    o.maxLength = GroupSettingsNameDialog::kMaxLength;
    o.width = GroupSettingsNameDialog::kWidth;
    o.objectName = QStringLiteral("groupNameDialog");
    o.fieldObjectName = QStringLiteral("groupNameInput");
    o.confirmObjectName = QStringLiteral("saveButton");
    o.keepOpenWhenEmpty = true;
    o.selectAllOnOpen = true;
    return o;
}

}  // namespace

GroupSettingsNameDialog::GroupSettingsNameDialog(const QString& currentName, QWidget* parent)
    : TextFieldDialog(nameOptions(), currentName, parent) {
    // Passes the base signal on under this class's own name.
    connect(this, &TextFieldDialog::confirmed, this, &GroupSettingsNameDialog::saved);
}

QCoro::Task<std::optional<QString>> GroupSettingsNameDialog::ask(QWidget* context,
                                                                 QString currentName) {
    // Not a coroutine itself: it hands back the task that run() makes for the new dialog.
    return run(context, new GroupSettingsNameDialog(currentName));
}

}  // namespace app
