#pragma once

#include <QCoroTask>
#include <QString>
#include <QWidget>
#include <optional>

class QLineEdit;
class QPushButton;

namespace app {

// Asks for a shared meeting's password: "加入" gives the field exactly as typed (possibly empty),
// "取消" or any other way out gives nothing. Enter in the field joins.
class MeetingPasswordDialog : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 340;

    explicit MeetingPasswordDialog(const QString& meetingTitle, QWidget* parent = nullptr);

    static QCoro::Task<std::optional<QString>> ask(QWidget* context, QString meetingTitle);

    QLineEdit* field() const { return field_; }
    QPushButton* joinButton() const { return join_; }
    QPushButton* cancelButton() const { return cancel_; }

signals:
    void joined(const QString& password);
    void cancelled();

private:
    QLineEdit* field_;
    QPushButton* join_;
    QPushButton* cancel_;
};

}  // namespace app
