#pragma once

#include <QColor>
#include <QWidget>

class QLabel;

namespace app {

// The sign-in failure: an error icon and the message in red on a pale red background.
class LoginErrorBox : public QWidget {
    Q_OBJECT
public:
    static constexpr QRgb kBackground = 0xFFFEF0F0;
    static constexpr int kRadius = 8;
    static constexpr int kPadding = 10;
    static constexpr int kIconSize = 16;
    static constexpr int kTextSize = 12;

    explicit LoginErrorBox(QWidget* parent = nullptr);

    void setMessage(const QString& message);
    QString message() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* text_;
};

}  // namespace app
