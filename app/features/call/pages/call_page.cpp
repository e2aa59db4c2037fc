/*
 * Shows the current call and turns clicks and keys into controller calls. State changes arrive
 * through the subscription in render, which fills the labels, hands the video views their tracks,
 * lays the page out and closes it on the return to idle. After construction the controller is
 * reached through controller(), because it can be gone before the page. Closing tells the
 * controller first and pops the route only when this page is on top; otherwise a flag leaves it to
 * the next showEvent. Dialogs and sheets pushed aside wait in two lists until the destructor deals
 * with them.
 */
#include "features/call/pages/call_page.h"

#include <QApplication>
#include <QEasingCurve>
#include <QKeyEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QTimer>
#include <QVariantAnimation>
#include <exception>

#include "core/i18n/i18n.h"
#include "core/router/app_router.h"
#include "core/window/modal_host.h"
#include "engine/media/media_room.h"
#include "engine/media/video_view.h"
#include "engine/router/router.h"
#include "engine/state/provider_container.h"
#include "features/call/pages/call_page_rules.h"
#include "features/call/providers/call_controller.h"
#include "features/call/widgets/call_controls.h"
#include "features/call/widgets/call_pip.h"
#include "features/call/widgets/call_tracks.h"
#include "features/call/widgets/call_typing_dots.h"
#include "shared/widgets/avatar_widget.h"
#include "shared/widgets/modal_overlay.h"
#include "shared/widgets/plain_label.h"

namespace app {

namespace {

const QColor kBackground(0x15, 0x17, 0x1C);
// At its largest the avatar is 108 * 1.06, rounded to 114, which leaves 5 pixels on each side.
constexpr int kAvatarHolder = 124;  // room for the pulse's largest size
constexpr int kNameGap = 18;
constexpr int kKindGap = 6;
constexpr int kStatusGap = 20;
constexpr int kTopNameY = 56;
constexpr int kDotsGap = 8;

// Dark at the top and bottom of the video, clear in the middle; the pointer goes through.
class CallShade : public QWidget {
public:
    explicit CallShade(QWidget* parent) : QWidget(parent) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        QLinearGradient g(0, 0, 0, height());
        g.setColorAt(0, QColor(0, 0, 0, 150));
        // On a page 800 high the shade has faded out at y = 200, stays clear down to 520 and then
        // darkens to the bottom edge.
        g.setColorAt(0.25, QColor(0, 0, 0, 0));
        g.setColorAt(0.65, QColor(0, 0, 0, 0));
        g.setColorAt(1, QColor(0, 0, 0, 170));
        p.fillRect(rect(), g);
    }
};

QLabel* label(QWidget* parent, int pixelSize, int weight, QColor color) {
    auto* l = new PlainLabel(parent);
    QFont f = l->font();
    f.setPixelSize(pixelSize);
    f.setWeight(QFont::Weight(weight));
    l->setFont(f);
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, color);
    l->setPalette(pal);
    l->setAlignment(Qt::AlignCenter);
    l->setAttribute(Qt::WA_TransparentForMouseEvents);
    return l;
}

}  // namespace

// controllerLife_ and session_ are read through controller_, which must stay declared before them
// in the class: members are initialised in that order.
CallPage::CallPage(engine::ProviderContainer& container, QWidget* parent)
    : QWidget(parent),
      container_(container),
      controller_(&container.read(callControllerProvider)),
      controllerLife_(controller_->lifetime()),
      session_(controller_->sessionEnds()) {
    setObjectName(QStringLiteral("CallPage"));
    // paintEvent fills the whole page itself.
    setAutoFillBackground(false);
    // Lets a click or Tab bring the focus back to the page, so that Escape reaches keyPressEvent.
    setFocusPolicy(Qt::StrongFocus);

    // Children stack in the order they are made: the video lowest, the shade over it, text and
    // buttons above both.
    remote_ = new engine::media::VideoView(this);
    remote_->setFit(engine::media::VideoView::Fit::Cover);
    remote_->setBackground(kBackground);
    shade_ = new CallShade(this);

    avatarHolder_ = new QWidget(this);
    avatarHolder_->setFixedSize(kAvatarHolder, kAvatarHolder);
    avatar_ =
        new AvatarWidget(QString(), std::nullopt, kAvatarSize, AvatarShape::circle, avatarHolder_);
    name_ = label(this, 26, QFont::DemiBold, Qt::white);
    kind_ = label(this, 14, QFont::Normal, QColor(255, 255, 255, 160));
    topName_ = label(this, 18, QFont::DemiBold, Qt::white);
    dots_ = new CallTypingDots(this);
    status_ = label(this, 15, QFont::Normal, QColor(255, 255, 255, 220));
    controls_ = new CallControls(this);
    pip_ = new CallPip(this);
    notice_ = label(this, 14, QFont::Normal, Qt::white);
    notice_->setAutoFillBackground(true);
    {
        QPalette pal = notice_->palette();
        pal.setColor(QPalette::Window, QColor(0x30, 0x33, 0x3B));
        notice_->setPalette(pal);
    }
    notice_->setContentsMargins(16, 10, 16, 10);
    notice_->hide();
    noticeTimer_ = new QTimer(this);
    noticeTimer_->setSingleShot(true);
    connect(noticeTimer_, &QTimer::timeout, notice_, &QWidget::hide);

    // The handlers ask for the controller when the click arrives, so a click after its disposal
    // does nothing.
    connect(controls_, &CallControls::cancelRequested, this, [this] { if (auto* c = controller()) c->cancel(); });
    connect(controls_, &CallControls::rejectRequested, this, [this] { if (auto* c = controller()) c->reject(); });
    connect(controls_, &CallControls::acceptRequested, this, [this] { if (auto* c = controller()) c->accept(); });
    connect(controls_, &CallControls::hangupRequested, this, [this] { if (auto* c = controller()) c->hangup(); });
    connect(controls_, &CallControls::micToggled, this, [this] { if (auto* c = controller()) c->toggleMic(); });
    connect(controls_, &CallControls::camToggled, this, [this] { if (auto* c = controller()) c->toggleCam(); });
    connect(pip_, &CallPip::dragged, this, [this](QPointF delta) {
        // The drag starts from where the picture is seen, not from the stored offset. With 900
        // stored and 600 the largest x that fits, a move of -10 gives 590 at once instead of being
        // lost in the hidden 300.
        const QPointF from = clampPipOffset(pipOffset_.value_or(defaultPipOffset(size())), size());
        pipOffset_ = clampPipOffset(from + delta, size());
        placePip();
    });
    connect(pip_, &CallPip::tapped, this, [this] {
        swapped_ = !swapped_;
        const CallController* c = controller();
        if (!c) return;
        const CallState s = c->state();
        // Only the swap has changed, so the same record serves as previous and next: no notice is
        // repeated, and the new key in attachVideo exchanges the tracks.
        render(s, s);
    });

    // The pulse goes forward and back, 1600 ms each way; the dots run every 1200 ms.
    pulse_ = new QVariantAnimation(this);
    pulse_->setDuration(2 * kPulseMs);
    pulse_->setStartValue(0.0);
    pulse_->setKeyValueAt(0.5, 1.0);
    pulse_->setEndValue(0.0);
    pulse_->setLoopCount(-1);
    connect(pulse_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        // Eased here and not on the animation, whose curve would span the whole there-and-back run
        // instead of each leg. At a value of 0.25 the eased one is 0.125, so the avatar is 105
        // pixels wide and sits at offset 9 in its holder.
        const qreal eased = QEasingCurve(QEasingCurve::InOutQuad).valueForProgress(v.toReal());
        const int size = qRound(kAvatarSize * (kPulseMin + (kPulseMax - kPulseMin) * eased));
        avatar_->setAvatarSize(size);
        avatar_->move((kAvatarHolder - size) / 2, (kAvatarHolder - size) / 2);
    });
    pulse_->start();
    dotsAnimation_ = new QVariantAnimation(this);
    dotsAnimation_->setDuration(CallTypingDots::kPeriodMs);
    dotsAnimation_->setStartValue(0.0);
    dotsAnimation_->setEndValue(1.0);
    dotsAnimation_->setLoopCount(-1);
    connect(dotsAnimation_, &QVariantAnimation::valueChanged, dots_,
            [this](const QVariant& v) { dots_->setValue(v.toReal()); });
    dotsAnimation_->start();

    // The listener is not attached yet, so what pageOpened changes at once is picked up by the
    // state read below.
    controller_->pageOpened();
    subscription_ = container_.listen(
        callControllerProvider, [this](const CallState& previous, const CallState& next) {
            // The next session's controller is not this page's: the page of an ended session goes.
            if (!controller()) {
                close();
                return;
            }
            render(previous, next);
        });
    const CallState s = controller_->state();
    // With the same record on both sides, neither the close on idle nor a notice that was already
    // set can fire from this first fill.
    render(s, s);
}

// The order matters. The filter goes first, so that showing the sheets again does not call into a
// page being destroyed; the subscription goes before pageClosed, so that a state change made there
// does not reach render. A destructor must not throw, hence the catch. After close() has run, a
// controller still alive hears pageClosed a second time here.
CallPage::~CallPage() {
    if (watching_) qApp->removeEventFilter(this);
    raiseDialogs();
    subscription_ = {};
    try {
        if (CallController* c = controller()) c->pageClosed();
    } catch (const std::exception&) {
    }
}

// The weak pointer keeps nothing alive; it only tells whether the raw pointer may still be used.
// Ask again for each use instead of keeping the result.
CallController* CallPage::controller() const {
    return controllerLife_.expired() ? nullptr : controller_;
}

// Runs each time the page is shown, so dialogs opened while it was covered are lowered now, while
// the filter is installed once. The pending close is queued to let this show finish before the
// route is popped, and it is dropped if the page is deleted first.
void CallPage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    lowerDialogs();
    // A dialog or sheet opened while the page is up (by a page below it, the update check) steps
    // aside too.
    if (!watching_) {
        watching_ = true;
        qApp->installEventFilter(this);
    }
    setFocus(Qt::OtherFocusReason);
    // A call that ended while another page covered this one: it goes now that it is on top.
    if (closePending_)
        QMetaObject::invokeMethod(
            this, [this] { close(); }, Qt::QueuedConnection);
}

// Installed on the application, this sees the events of other objects too, so the cheap type test
// comes first. It only watches: the event goes on to its receiver.
bool CallPage::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Show && watched != this && watched->isWidgetType() &&
        (qobject_cast<ModalOverlay*>(watched) ||
         watched->property(kWindowSheetProperty).toBool())) {
        // After the opening has run its course (its raise and focus).
        QMetaObject::invokeMethod(
            this,
            [this] {
                // The page may have been hidden between the event and this queued call; the dialog
                // then keeps its place.
                if (!isVisible()) return;
                lowerDialogs();
                // The opening dialog may have taken the focus, and Escape would go to it instead
                // of the call.
                if (!hasFocus()) setFocus(Qt::OtherFocusReason);
            },
            Qt::QueuedConnection);
    }
    return QWidget::eventFilter(watched, event);
}

// Can be called repeatedly: an overlay already lowered is passed over, so it is listed once, and
// one that something else lowered is not raised by this page later.
void CallPage::lowerDialogs() {
    const QWidget* host = ModalOverlay::hostFor(this);
    if (!host) return;
    for (ModalOverlay* overlay : ModalOverlay::openOn(host)) {
        if (overlay->isLowered()) continue;
        overlay->setLowered(true);
        lowered_.append(overlay);
    }
    for (QObject* child : window()->children()) {
        // Only direct children of the window marked as sheets count. One that is already hidden is
        // left out, or raiseDialogs would show what its owner had put away.
        auto* sheet = qobject_cast<QWidget*>(child);
        if (!sheet || !sheet->property(kWindowSheetProperty).toBool() || sheet->isHidden())
            continue;
        sheet->hide();
        hiddenSheets_.append(sheet);
    }
}

void CallPage::raiseDialogs() {
    // What the ended session left open goes with it: the next user never sees it.
    const CallController* c = controller();
    // Either the controller is gone, or it lived on and its count moved, say from 2 when the page
    // was made to 3 now.
    const bool sessionOver = !c || c->sessionEnds() != session_;
    // The list is emptied before the loop, so whatever finish() sets off cannot disturb the
    // iteration. Overlays destroyed meanwhile have become null.
    for (const QPointer<ModalOverlay>& overlay : std::exchange(lowered_, {})) {
        if (!overlay) continue;
        if (sessionOver)
            overlay->finish(ModalOverlay::kDismissed);
        else
            overlay->setLowered(false);
    }
    for (const QPointer<QWidget>& sheet : std::exchange(hiddenSheets_, {})) {
        if (!sheet) continue;
        if (sessionOver) {
            sheet->deleteLater();
        } else {
            sheet->show();
            sheet->raise();
        }
    }
}

QString CallPage::statusText() const {
    return status_->text();
}

void CallPage::render(const CallState& previous, const CallState& s) {
    const bool video = s.isVideo();
    // Until the call is active, a video call shows the avatar and name like an audio call.
    const bool videoActive = video && s.phase == CallPhase::active;

    avatar_->setName(s.peer.name);
    avatar_->setUrl(s.peer.avatarUrl.isEmpty() ? std::nullopt
                                               : std::optional<QString>(s.peer.avatarUrl));
    name_->setText(s.peer.name);
    topName_->setText(s.peer.name);
    kind_->setText(app::tr(QLatin1String(video ? "call.videoCall" : "call.audioCall")));
    status_->setText(callStatusText(s));
    dots_->setVisible(s.phase == CallPhase::connecting);

    remote_->setVisible(video);
    shade_->setVisible(videoActive);
    topName_->setVisible(videoActive);
    avatarHolder_->setVisible(!videoActive);
    name_->setVisible(!videoActive);
    kind_->setVisible(!videoActive);
    controls_->setState(s);
    attachVideo(s);

    // Equal text in two successive records counts as one notice and does not restart its time.
    if (!s.notice.isEmpty() && s.notice != previous.notice) showNotice(s.notice);
    // Has to follow the texts, the visibility changes and showNotice, because it measures the
    // labels and places the notice only while that is visible.
    layoutPage();

    // Stays last: popping the route can end the page, so no member may be touched afterwards.
    if (s.phase == CallPhase::idle && previous.phase != CallPhase::idle) close();
}

void CallPage::attachVideo(const CallState& s) {
    // The tracks are looked up only when this key changes, not on every tick of the call time. A
    // change of tracks inside the room therefore needs a higher roomVersion to be seen here.
    const auto key = std::make_tuple(s.roomVersion, s.callId, s.camEnabled, swapped_);
    if (attachedFor_ != key) {
        attachedFor_ = key;
        const engine::media::MediaRoom* room = s.room.get();
        auto peer = peerVideoTrack(room, s.peer.userId);
        auto local = localVideoTrack(room);
        auto big = swapped_ ? local : peer;
        auto small = swapped_ ? peer : local;
        if (remote_->track() != big) remote_->setTrack(big);
        if (pip_->track() != small) pip_->setTrack(small);
    }
    // Worked out on every render, since the phase is not part of the key. With the own camera off
    // the small picture is hidden, unless the two are swapped: then it holds the peer.
    const bool showPip =
        s.isVideo() && s.phase == CallPhase::active && (s.camEnabled || swapped_) && pip_->track();
    pip_->setVisible(showPip);
}

void CallPage::layoutPage() {
    const int w = width();
    const int h = height();
    remote_->setGeometry(rect());
    shade_->setGeometry(rect());

    // From the bottom up: the free space, the buttons, the status line.
    const int controlsTop = h - kBottomSpace - CallControls::kBigButton;
    controls_->setGeometry(0, controlsTop, w, CallControls::kBigButton);
    const int statusH = status_->sizeHint().height();
    const int statusTop = controlsTop - kStatusGap - statusH;
    // Asks whether the dots would show if the page did; isVisible() would be false while the page
    // itself is still hidden, as during construction.
    const bool dots = dots_->isVisibleTo(this);
    const int statusW = status_->sizeHint().width();
    const int lineW = statusW + (dots ? dots_->width() + kDotsGap : 0);
    // Dots and text are centred as one line. On a page 400 wide, with text of 100 and dots of 32,
    // the line is 140, the dots start at 130 and the text at 170.
    int x = (w - lineW) / 2;
    if (dots) {
        dots_->move(x, statusTop + (statusH - dots_->height()) / 2);
        x += dots_->width() + kDotsGap;
    }
    status_->setGeometry(x, statusTop, statusW, statusH);

    // The peer in the centre of what is left above.
    const int nameH = name_->sizeHint().height();
    const int kindH = kind_->sizeHint().height();
    const int blockH = kAvatarHolder + kNameGap + nameH + kKindGap + kindH;
    // In a low window the block starts at the top edge and may run into the status line, but the
    // avatar is not pushed out of view.
    const int top = std::max(0, (statusTop - blockH) / 2);
    avatarHolder_->move((w - kAvatarHolder) / 2, top);
    name_->setGeometry(0, top + kAvatarHolder + kNameGap, w, nameH);
    // QRect::bottom() is the last row inside the rectangle, hence the 1.
    kind_->setGeometry(0, name_->geometry().bottom() + 1 + kKindGap, w, kindH);
    topName_->setGeometry(0, kTopNameY, w, topName_->sizeHint().height());

    if (notice_->isVisible()) {
        notice_->adjustSize();
        notice_->move((w - notice_->width()) / 2, controlsTop - notice_->height() - 72);
    }
    placePip();
    // The notice is raised after the picture, so it stays readable where they overlap.
    pip_->raise();
    notice_->raise();
}

void CallPage::placePip() {
    // The clamped place is not stored, so a picture dragged to x = 900 moves in when the window
    // shrinks and returns to 900 when it grows. Before the first drag it follows the right edge.
    const QPointF at = clampPipOffset(pipOffset_.value_or(defaultPipOffset(size())), size());
    pip_->move(at.toPoint());
}

void CallPage::showNotice(const QString& text) {
    notice_->setText(text);
    notice_->show();
    // Starting a running timer restarts it, so a new text gets its full time.
    noticeTimer_->start(kNoticeMs);
}

void CallPage::resizeEvent(QResizeEvent*) {
    layoutPage();
}

void CallPage::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), kBackground);
}

void CallPage::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        onBack();
        // Returning without the base handler keeps Escape accepted, so it does not travel on to
        // the parent.
        return;
    }
    QWidget::keyPressEvent(event);
}

// Hanging up does not close the page here; render does that once the state is idle. In the ended
// phase, or without a controller, the page closes directly.
void CallPage::onBack() {
    CallController* c = controller();
    if (c && isLivePhase(c->state().phase))
        c->hangup();
    else
        close();
}

// Hides QWidget::close and pops the route instead. A failing pageClosed must not keep the page
// open. closing_ is set just before the pop, so a second call cannot take the page below as well,
// while an attempt that stopped earlier can be repeated and then tells the controller again.
void CallPage::close() {
    if (closing_) return;
    try {
        if (CallController* c = controller()) c->pageClosed();
    } catch (const std::exception&) {
    }
    engine::Router& router = container_.read(routerProvider);
    // Only this page goes: one covered by another page (a chat opened from a notification) stays
    // that page's and goes when it is shown again.
    if (router.currentPage() != this) {
        closePending_ = true;
        return;
    }
    if (!router.canPop()) return;
    closing_ = true;
    router.pop();
}

}  // namespace app
