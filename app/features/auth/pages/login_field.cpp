/*
 * Stacks a label, a text field and an error line, and ties the error line to a validator given by
 * the owner. Typing does not touch the error line; validate() runs the validator on the current
 * text, keeps the answer in error_ and shows or hides the message to match.
 */
#include "features/auth/pages/login_field.h"

#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "core/theme/app_theme.h"
#include "shared/widgets/plain_label.h"

namespace app {

namespace {
constexpr int kMaskCharacter = 0x2022;  // a bullet
}  // namespace

LoginField::LoginField(QString label, QString hint, Validator validator, QWidget* parent)
    : QWidget(parent), validator_(std::move(validator)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(kLabelGap);

    label_ = new PlainLabel(label, this);
    label_->setFont(AppTheme::font(kLabelSize, QFont::Medium));
    QPalette labelPalette = label_->palette();
    labelPalette.setColor(QPalette::WindowText, AppTheme::color(AppTheme::kTextSecondary));
    label_->setPalette(labelPalette);
    layout->addWidget(label_);

    edit_ = new QLineEdit(this);
    edit_->setPlaceholderText(hint);
    edit_->setFont(AppTheme::font(kTextSize));
    edit_->setFixedHeight(kFieldHeight);
    // The style sheet takes the mask as a decimal code point: 0x2022 is written as 8226.
    edit_->setStyleSheet(
        QStringLiteral("QLineEdit { lineedit-password-character: %1; }").arg(kMaskCharacter));
    layout->addWidget(edit_);

    errorLabel_ = new PlainLabel(this);
    errorLabel_->setObjectName(QStringLiteral("fieldError"));
    errorLabel_->setFont(AppTheme::font(kErrorSize));
    errorLabel_->setWordWrap(true);
    QPalette errorPalette = errorLabel_->palette();
    errorPalette.setColor(QPalette::WindowText, AppTheme::color(AppTheme::kError));
    errorLabel_->setPalette(errorPalette);
    // A hidden widget takes no room in the layout, so the field grows when a message appears.
    errorLabel_->hide();
    layout->addWidget(errorLabel_);
}

QString LoginField::text() const {
    return edit_->text();
}

void LoginField::setText(const QString& text) {
    edit_->setText(text);
}

// QLineEdit sets this flag on user edits and clears it in setText(), so text filled in by the
// program counts as unedited.
bool LoginField::isEdited() const {
    return edit_->isModified();
}

void LoginField::setLabelText(const QString& label, const QString& hint) {
    label_->setText(label);
    edit_->setPlaceholderText(hint);
}

void LoginField::setObscured(bool obscured) {
    edit_->setEchoMode(obscured ? QLineEdit::Password : QLineEdit::Normal);
}

bool LoginField::validate() {
    // Without a validator any text passes, and an empty result also removes the message of an
    // earlier failure.
    error_ = validator_ ? validator_(edit_->text()) : std::nullopt;
    errorLabel_->setText(error_.value_or(QString()));
    errorLabel_->setVisible(error_.has_value());
    return !error_;
}

}  // namespace app
