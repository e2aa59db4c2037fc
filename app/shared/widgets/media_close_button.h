#pragma once

#include <QAbstractButton>

namespace app {

// The white cross at the top right of the full-screen media pages, drawn over a dark picture.
class MediaCloseButton : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int kIconSize = 28;
    static constexpr int kBoxSize = 44;
    static constexpr int kTopInset = 8;
    static constexpr int kRightInset = 12;

    explicit MediaCloseButton(QWidget* parent = nullptr);

    // Places the button at the page's top right corner.
    void placeIn(const QSize& pageSize);

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace app
