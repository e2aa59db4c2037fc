#pragma once

#include <QCoroTask>
#include <QString>
#include <QWidget>
#include <optional>

class QLineEdit;

namespace app {

class DialogButton;

// The host's rename of the meeting: a field pre-filled with the current title, at most kMaxLength
// characters. The confirm button gives the trimmed text; cancel, Escape or a tap beside it give
// nothing.
class MeetingRenameDialog : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 340;
    static constexpr int kMaxLength = 40;
    static constexpr int kRadius = 12;

    explicit MeetingRenameDialog(const QString& currentTitle, QWidget* parent = nullptr);

    static QCoro::Task<std::optional<QString>> ask(QWidget* context, QString currentTitle);

    // The title to send for what the dialog gave: none when it gave nothing, an empty text or
    // the current title.
    static std::optional<QString> titleToSend(const QString& currentTitle,
                                              const std::optional<QString>& result);

    QLineEdit* field() const { return field_; }
    DialogButton* confirmButton() const { return confirm_; }
    DialogButton* cancelButton() const { return cancel_; }

signals:
    void confirmed(const QString& title);
    void cancelled();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLineEdit* field_ = nullptr;
    DialogButton* confirm_ = nullptr;
    DialogButton* cancel_ = nullptr;
};

}  // namespace app
