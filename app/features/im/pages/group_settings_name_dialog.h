#pragma once

#include <QCoroTask>
#include <QString>
#include <optional>

#include "shared/widgets/text_field_dialog.h"

namespace app {

// Asks for a group's new name: the field starts with the current name and takes at most
// kMaxLength characters. Save gives the trimmed text and keeps the dialog open while that is
// empty; cancel, Escape or a tap beside it give nothing.
class GroupSettingsNameDialog : public TextFieldDialog {
    Q_OBJECT
public:
    static constexpr int kWidth = 320;
    static constexpr int kMaxLength = 30;

    explicit GroupSettingsNameDialog(const QString& currentName, QWidget* parent = nullptr);

    static QCoro::Task<std::optional<QString>> ask(QWidget* context, QString currentName);

    DialogButton* saveButton() const { return confirmButton(); }

signals:
    void saved(const QString& name);
};

}  // namespace app
