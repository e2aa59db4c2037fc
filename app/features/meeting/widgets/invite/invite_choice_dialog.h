#pragma once

#include <QCoroTask>
#include <QString>
#include <QWidget>
#include <optional>

class QAbstractButton;

namespace app {

// How to invite: by the meeting's QR code, code and link, or by picking contacts.
class InviteChoiceDialog : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 380;
    static constexpr int kRadius = 16;
    static constexpr int kIconSize = 28;
    static constexpr auto kQrCode = "qrcode";
    static constexpr auto kContacts = "contacts";

    // Opens over |context|'s window; kQrCode or kContacts, none when dismissed.
    static QCoro::Task<std::optional<QString>> show(QWidget* context);

    explicit InviteChoiceDialog(QWidget* parent = nullptr);
    using QWidget::show;

    QAbstractButton* qrCodeChoice() const { return qrCode_; }
    QAbstractButton* contactsChoice() const { return contacts_; }

signals:
    void chosen(const QString& choice);

private:
    QAbstractButton* qrCode_ = nullptr;
    QAbstractButton* contacts_ = nullptr;
};

}  // namespace app
