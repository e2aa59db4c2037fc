#pragma once

#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

class QLabel;
class QLineEdit;

namespace app {

// One labelled field of the sign-in form: the label above the text field and, after a failed
// validation, the message under it. Validation runs only when asked (at sign-in), not while typing.
class LoginField : public QWidget {
    Q_OBJECT
public:
    using Validator = std::function<std::optional<QString>(const QString&)>;

    static constexpr int kLabelSize = 12;
    static constexpr int kTextSize = 14;
    static constexpr int kErrorSize = 12;
    static constexpr int kFieldHeight = 34;
    static constexpr int kLabelGap = 3;

    LoginField(QString label, QString hint, Validator validator, QWidget* parent = nullptr);

    QLineEdit* lineEdit() const { return edit_; }
    // Masks the text with small bullets (the CJK fonts' default mask is oversized).
    void setObscured(bool obscured);
    QLabel* label() const { return label_; }
    QString text() const;
    void setText(const QString& text);
    // The user has typed into the field: what the form fills in later leaves it as it is.
    bool isEdited() const;
    void setLabelText(const QString& label, const QString& hint);

    // Shows the validator's message (or clears it); true when the text passes.
    bool validate();
    std::optional<QString> error() const { return error_; }

private:
    QLabel* label_;
    QLineEdit* edit_;
    QLabel* errorLabel_;
    Validator validator_;
    std::optional<QString> error_;
};

}  // namespace app
