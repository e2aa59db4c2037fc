#pragma once

#include <QList>
#include <QPointF>
#include <QPointer>
#include <QWidget>
#include <memory>
#include <optional>

#include "engine/state/subscription.h"
#include "features/call/models/call_state.h"

class QLabel;
class QTimer;
class QVariantAnimation;

namespace engine {
class ProviderContainer;
}
namespace engine::media {
class VideoView;
}

namespace app {

class AvatarWidget;
class CallController;
class CallControls;
class CallPip;
class CallTypingDots;
class ModalOverlay;

// The full-window screen of a one-to-one call (route "/call"): the peer, the state of the call,
// its time, the video of a video call with a movable picture-in-picture of the other side, and the
// buttons. Everything shown comes from the call state; every button calls the controller. The
// page closes itself when the call returns to idle; a back action (Escape) while the call is live
// hangs up instead. While it is shown, dialogs and sheets on its window step aside (lowered, not
// closed), those opened meanwhile too, so that its buttons and keys answer at once; they come back
// when it closes, unless the session they belong to ended meanwhile: then they are dismissed.
class CallPage : public QWidget {
    Q_OBJECT
public:
    static constexpr int kAvatarSize = 108;
    static constexpr qreal kPulseMin = 0.96;
    static constexpr qreal kPulseMax = 1.06;
    static constexpr int kPulseMs = 1600;
    static constexpr int kBottomSpace = 48;
    static constexpr int kNoticeMs = 4000;

    explicit CallPage(engine::ProviderContainer& container, QWidget* parent = nullptr);
    ~CallPage() override;

    // For the page's tests: the picture-in-picture's stored corner (none until dragged) and the
    // swap of the two pictures.
    std::optional<QPointF> pipOffset() const { return pipOffset_; }
    bool isSwapped() const { return swapped_; }
    CallPip* pip() const { return pip_; }
    engine::media::VideoView* remoteView() const { return remote_; }
    QString statusText() const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void render(const CallState& previous, const CallState& state);
    void attachVideo(const CallState& state);
    void layoutPage();
    void placePip();
    void onBack();
    void close();
    void showNotice(const QString& text);
    void lowerDialogs();
    void raiseDialogs();
    // The controller of the page's session; null once that session's controller was disposed.
    CallController* controller() const;

    engine::ProviderContainer& container_;
    CallController* const controller_;
    std::weak_ptr<const void> controllerLife_;
    engine::Subscription subscription_;

    engine::media::VideoView* remote_ = nullptr;
    QWidget* shade_ = nullptr;
    QWidget* avatarHolder_ = nullptr;
    AvatarWidget* avatar_ = nullptr;
    QLabel* name_ = nullptr;
    QLabel* kind_ = nullptr;
    QLabel* topName_ = nullptr;
    CallTypingDots* dots_ = nullptr;
    QLabel* status_ = nullptr;
    CallControls* controls_ = nullptr;
    CallPip* pip_ = nullptr;
    QLabel* notice_ = nullptr;
    QVariantAnimation* pulse_ = nullptr;
    QVariantAnimation* dotsAnimation_ = nullptr;
    QTimer* noticeTimer_ = nullptr;

    std::optional<QPointF> pipOffset_;
    bool swapped_ = false;
    bool closing_ = false;
    // The call ended while another page covered this one.
    bool closePending_ = false;
    // What the video views were attached for.
    std::optional<std::tuple<int, qint64, bool, bool>> attachedFor_;
    QList<QPointer<ModalOverlay>> lowered_;
    QList<QPointer<QWidget>> hiddenSheets_;
    // The controller's count of session ends when the page was made.
    const int session_;
    bool watching_ = false;
};

}  // namespace app
