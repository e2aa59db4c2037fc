#pragma once

#include <QWidget>

namespace app {

// The system-update mark of the update dialog's title: a device outline with a downward arrow.
class UpdateIcon : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSize = 24;

    explicit UpdateIcon(QColor color, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor color_;
};

}  // namespace app
