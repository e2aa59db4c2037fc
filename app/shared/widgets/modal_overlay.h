#pragma once

#include <QCoroTask>
#include <QFuture>
#include <QList>
#include <QPointer>
#include <QPromise>
#include <QWidget>
#include <memory>

namespace app {

// Lays a dialog card over a window: a dimming barrier covers the window's modal host (the content
// area of a frameless shell, else the whole window), the card sits centred on it, and input to the
// covered widgets is held back until the overlay finishes. A tap on the barrier or Escape dismisses
// it when the barrier is dismissible. Deletes itself once finished.
class ModalOverlay : public QWidget {
    Q_OBJECT
public:
    static constexpr int kDismissed = -1;
    // Space kept free between the card and the covered area's edges.
    static constexpr int kInsetHorizontal = 40;
    static constexpr int kInsetVertical = 24;

    // Takes ownership of |card|. The card is |preferredWidth| wide where the covered area allows
    // it.
    ModalOverlay(QWidget* context, QWidget* card, int preferredWidth, bool barrierDismissible);
    // Reports kDismissed when destroyed (with its window) before it finished.
    ~ModalOverlay() override;

    // Where dialogs opened from |context| are laid; null when |context| is in no window.
    static QWidget* hostFor(QWidget* context);
    // The overlay currently on top of |host|, if any.
    static ModalOverlay* topmostOn(const QWidget* host);
    // The overlays open on |host|, oldest first.
    static QList<ModalOverlay*> openOn(const QWidget* host);

    void open();
    // Ends the dialog with |result|: emits finished, gives focus back and deletes the overlay
    // later.
    void finish(int result);
    // Completes with the result once the overlay finishes; the future outlives the overlay.
    QFuture<int> result() const { return result_; }

    // Lowered, the overlay is hidden and holds nothing back, while its dialog stays open: a screen
    // that must answer at once (the call page) is used meanwhile. Raised again, it is as before.
    void setLowered(bool lowered);
    bool isLowered() const { return lowered_; }

    QWidget* card() const { return card_; }
    bool isBarrierDismissible() const { return dismissible_; }
    bool isFinished() const { return finished_; }

signals:
    void finished(int result);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void layoutCard();
    bool holdsBack(QObject* receiver) const;

    static QList<ModalOverlay*>& openOverlays();

    QPointer<QWidget> host_;
    QWidget* card_;
    int preferredWidth_;
    bool dismissible_;
    bool finished_ = false;
    bool lowered_ = false;
    std::shared_ptr<QPromise<int>> promise_;
    QFuture<int> result_;
    bool barrierPressed_ = false;
    QPointer<QWidget> previousFocus_;
};

}  // namespace app
