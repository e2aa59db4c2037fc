#pragma once

#include <QWidget>

class QLabel;

namespace app {

// The blue plate naming who shares the screen, with a small present-to-all icon.
class SharerLabel : public QWidget {
    Q_OBJECT
public:
    explicit SharerLabel(QWidget* parent = nullptr);

    // |label| names the sharer; the plate says that they share their screen.
    void setSharer(const QString& label);
    QString text() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* icon_;
    QLabel* text_;
};

}  // namespace app
