#pragma once

#include <QCoroTask>
#include <QString>
#include <QWidget>
#include <optional>

class QLineEdit;

namespace app {

class DialogButton;

// Asks for a group's new name: the field starts with the current name and takes at most
// kMaxLength characters. Save gives the trimmed text and keeps the dialog open while that is
// empty; cancel, Escape or a tap beside it give nothing.
class GroupSettingsNameDialog : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 320;
    static constexpr int kMaxLength = 30;
    static constexpr int kRadius = 12;

    explicit GroupSettingsNameDialog(const QString& currentName, QWidget* parent = nullptr);

    static QCoro::Task<std::optional<QString>> ask(QWidget* context, QString currentName);

    QLineEdit* field() const { return field_; }
    DialogButton* saveButton() const { return save_; }
    DialogButton* cancelButton() const { return cancel_; }

signals:
    void saved(const QString& name);
    void cancelled();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void trySave();

    QLineEdit* field_ = nullptr;
    DialogButton* save_ = nullptr;
    DialogButton* cancel_ = nullptr;
};

}  // namespace app
