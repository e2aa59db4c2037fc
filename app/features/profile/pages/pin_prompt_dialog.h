#pragma once

#include <QCoroTask>
#include <QWidget>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace app {

// One PIN entry: a title, a digits-only field shown as dots, and cancel and confirm buttons.
class PinPromptDialog : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 320;
    static constexpr int kRadius = 12;
    static constexpr int kPadding = 24;

    PinPromptDialog(const QString& title, const QString& hint, QWidget* parent = nullptr);

    QLineEdit* field() const { return field_; }
    QPushButton* cancelButton() const { return cancel_; }
    QPushButton* confirmButton() const { return confirm_; }

signals:
    void entered(const QString& pin);
    void cancelled();

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    QLineEdit* field_;
    QPushButton* cancel_;
    QPushButton* confirm_;
};

// Opens a PIN entry over |context|'s window; the entered text, or none when it was cancelled,
// dismissed beside the dialog, or its window went away.
QCoro::Task<std::optional<QString>> promptPin(QWidget* context, QString title, QString hint);

}  // namespace app
