#pragma once

#include <QCoroTask>
#include <QString>
#include <QWidget>
#include <optional>

class QLineEdit;
class QPushButton;

namespace app {

// Asks for a meeting's password before joining: confirm gives the field trimmed (possibly
// empty); cancel, a tap beside the dialog or Escape give nothing.
class MeetingPasswordPrompt : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 360;

    explicit MeetingPasswordPrompt(QWidget* parent = nullptr);

    static QCoro::Task<std::optional<QString>> ask(QWidget* context);

    QLineEdit* field() const { return field_; }
    QPushButton* confirmButton() const { return confirm_; }
    QPushButton* cancelButton() const { return cancel_; }

signals:
    void confirmed(const QString& password);
    void cancelled();

private:
    QLineEdit* field_;
    QPushButton* confirm_;
    QPushButton* cancel_;
};

}  // namespace app
