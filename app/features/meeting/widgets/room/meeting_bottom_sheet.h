#pragma once

#include <QWidget>

namespace app {

// A modal sheet over the bottom of a window whose height the user drags by its top edge, between
// a least and a greatest share of the window; dragging it below the least, a tap beside it or
// Escape closes it. Takes |content|; deletes itself once closed.
class MeetingBottomSheet : public QWidget {
    Q_OBJECT
public:
    static constexpr qreal kInitialShare = 0.55;
    static constexpr qreal kMinShare = 0.30;
    static constexpr qreal kMaxShare = 0.85;
    static constexpr int kHandleHeight = 20;
    static constexpr QRgb kBarrier = 0x8A000000;

    // Covers |context|'s window.
    MeetingBottomSheet(QWidget* context, QWidget* content);

    qreal share() const { return share_; }
    QWidget* content() const { return content_; }
    QRect sheetRect() const;
    void close();

signals:
    void closed();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void place();

    QWidget* content_ = nullptr;
    qreal share_ = kInitialShare;
    bool dragging_ = false;
    bool pressedOutside_ = false;
    bool closing_ = false;
};

}  // namespace app
