#pragma once

#include <QByteArray>
#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QWidget>
#include <optional>

class QToolButton;

namespace app {

// The full-screen selection over a captured screen picture: the user draws a rectangle, moves it
// or drags its corners, and confirms (Enter, the check button) or cancels (Escape, the close
// button, a right click). Emits finished() once, with the PNG bytes of the selected part in the
// picture's own pixels, or with none.
class RegionCaptureOverlay : public QWidget {
    Q_OBJECT
public:
    enum class DragMode { none, draw, move, resizeTL, resizeTR, resizeBR, resizeBL };

    static constexpr int kHandleSize = 14;
    static constexpr int kMinSelection = 3;       // smaller drawn selections are dropped
    static constexpr int kMinHandleSelection = 4;  // corner drags stop short of this
    static constexpr int kMinCropPixels = 2;       // confirming less does nothing
    static constexpr int kToolbarWidth = 96;
    static constexpr int kToolbarHeight = 36;
    static constexpr int kToolbarGap = 8;
    static constexpr int kToolbarReserve = 44;  // the toolbar's height with its gap
    static constexpr int kLabelWidth = 90;
    static constexpr int kLabelHeight = 24;
    static constexpr int kLabelRise = 28;

    explicit RegionCaptureOverlay(QImage picture, QWidget* parent = nullptr);

    const std::optional<QRectF>& selection() const { return selection_; }
    DragMode dragMode() const { return mode_; }
    // The selection in picture pixels.
    QRectF toImageRect(const QRectF& rect) const;
    // "<w> × <h>" of the selection in picture pixels, or empty when none is shown.
    QString sizeLabel() const;
    QToolButton* confirmButton() const { return confirm_; }
    QToolButton* cancelButton() const { return cancel_; }
    bool toolbarShown() const;

    void confirm();
    void cancel();

signals:
    void finished(std::optional<QByteArray> png);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void panStart(const QPointF& p);
    void panUpdate(const QPointF& p);
    void panEnd();
    void handleDrag(const QPointF& delta, DragMode corner);
    std::optional<DragMode> handleAt(const QPointF& p) const;
    QRectF handleRect(DragMode corner) const;
    void layoutToolbar();
    void updateCursor(const QPointF& p);
    void finish(std::optional<QByteArray> png);

    QImage picture_;
    std::optional<QRectF> selection_;
    QPointF anchor_;
    QPointF last_;
    DragMode mode_ = DragMode::none;
    std::optional<DragMode> activeHandle_;
    QWidget* toolbar_;
    QToolButton* cancel_;
    QToolButton* confirm_;
    bool finished_ = false;
};

}  // namespace app
