#pragma once

#include <QCoroTask>
#include <QImage>
#include <QPointF>
#include <QString>
#include <QWidget>

class QTimer;

namespace app {

class MediaCloseButton;

// A black full-screen page showing one picture: fitted at first, then panned and zoomed (wheel,
// pinch, drag) between kMinScale and kMaxScale. A tap on a zoomed picture resets it; a tap
// otherwise, or the close button, closes the page.
class ImageViewerPage : public QWidget {
    Q_OBJECT
public:
    static constexpr qreal kMinScale = 0.5;
    static constexpr qreal kMaxScale = 5.0;

    enum class LoadState { Loading, Loaded, Failed };

    // Pushes a viewer for |url| on the root navigator. |context| is the caller's widget (unused
    // when the root navigator is mounted).
    static void push(QWidget* context, const QString& url);

    explicit ImageViewerPage(QString url, QWidget* parent = nullptr);
    ~ImageViewerPage() override;

    const QString& url() const { return url_; }
    LoadState loadState() const { return loadState_; }
    bool isZoomed() const { return zoomed_; }
    qreal scale() const { return scale_; }

    // Shows |image| as if it had loaded (a null image counts as a failure).
    void setImage(const QImage& image);
    // Zooms by |factor| around |anchor| (widget coordinates), within the scale limits.
    void zoomBy(qreal factor, QPointF anchor);
    void panBy(QPointF delta);
    // Back to the fitted picture.
    void resetTransform();
    // A tap: resets a zoomed picture, else closes.
    void handleTap();

signals:
    void zoomedChanged(bool zoomed);
    // Emitted when the page asks to be closed (before it pops itself).
    void closeRequested();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    bool event(QEvent* event) override;

private:
    void load();
    QCoro::Task<void> fetchImage();
    void updateZoomed();
    void closePage();
    QRectF fittedRect() const;

    QString url_;
    QImage image_;
    LoadState loadState_ = LoadState::Loading;
    qreal scale_ = 1.0;
    QPointF offset_;
    bool zoomed_ = false;
    int spinnerAngle_ = 0;
    QTimer* spinner_ = nullptr;
    QPointF pressPos_;
    QPointF lastPos_;
    bool dragged_ = false;
    bool pressed_ = false;
    MediaCloseButton* closeButton_ = nullptr;
};

}  // namespace app
