#pragma once

#include <QWidget>

namespace app {

class ElidedLabel;

// The pill that tells the host another member raised a hand; a tap hides it.
class HandRaiseBanner : public QWidget {
    Q_OBJECT
public:
    static constexpr int kTextMaxWidth = 220;
    static constexpr int kHeight = 40;
    static constexpr int kTopGap = 70;

    explicit HandRaiseBanner(QWidget* parent = nullptr);

    void setName(const QString& name);
    QString text() const;

signals:
    void tapped();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    ElidedLabel* label_ = nullptr;
};

}  // namespace app
