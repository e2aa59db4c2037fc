#include "features/meeting/pages/meeting_room_page.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/i18n/i18n.h"
#include "core/navigation/root_navigator.h"
#include "core/notification/notification_service.h"
#include "core/utils/layout.h"
#include "engine/state/provider_container.h"
#include "features/im/pages/chat_snack_bar.h"
#include "features/meeting/providers/active_meeting.h"
#include "features/meeting/providers/meeting_room_environment.h"
#include "features/meeting/providers/meeting_room_notifier.h"
#include "features/meeting/widgets/room/downgrade_warning_bar.h"
#include "features/meeting/widgets/room/hand_banner_timing.h"
#include "features/meeting/widgets/room/hand_raise_banner.h"
#include "features/meeting/widgets/room/meeting_bottom_sheet.h"
#include "features/meeting/widgets/room/meeting_control_bar.h"
#include "features/meeting/widgets/room/meeting_drawer.h"
#include "features/meeting/widgets/room/meeting_error_toast.h"
#include "features/meeting/widgets/signin/signin_prompt_card.h"
#include "features/meeting/widgets/signin/signin_results_sheet.h"
#include "features/meeting/pages/meeting_end_page.h"
#include "features/meeting/widgets/live_stream/hls_loading_view.h"
#include "features/meeting/widgets/live_stream/hls_view.h"
#include "features/meeting/widgets/room/meeting_glyphs.h"
#include "features/meeting/widgets/video/meeting_video_area.h"
#include "features/meeting/widgets/video/screen_share_view.h"
#include "features/meeting/widgets/room/meeting_top_bar.h"
#include "features/meeting/services/meeting_api.h"
#include "features/meeting/widgets/camera_sources/camera_panel_dialog.h"
#include "features/meeting/widgets/room/meeting_rename_dialog.h"
#include "features/meeting/widgets/room/room_layout_dialog.h"
#include "shared/widgets/window_snack.h"
#include "features/meeting/whiteboard/whiteboard_canvas.h"
#include "features/meeting/whiteboard/whiteboard_card.h"
#include "shared/widgets/busy_spinner.h"
#include "shared/widgets/confirm_dialog.h"
#include "shared/widgets/modal_overlay.h"
#include "shared/widgets/plain_label.h"

namespace app {

namespace {

using room_page::CtrlButton;
using room_page::RoomScreen;

// Leaves the room of |key| without waiting for it: the room stays alive until the server has
// answered, whatever happens to the page meanwhile. A departure stops the media at once and lets
// a host go too; a plain leave is the member's own.
QCoro::Task<void> leaveInBackground(engine::ProviderContainer& container, MeetingRoomParams key, bool depart) {
    engine::Subscription hold = container.listen(
        meetingRoomProvider(key), [](const MeetingRoomState&, const MeetingRoomState&) {});
    MeetingRoomNotifier& room = container.read(meetingRoomProvider(key));
    try {
        if (depart)
            co_await room.depart(true);
        else
            co_await room.leave();
    } catch (const std::exception&) {
    }
}
using room_page::TopBarButton;

constexpr QRgb kSnackBackground = 0xE6323232;
constexpr int kToastSideGap = 32;
// Between layers stacked at the top of the video area.
constexpr int kLayerGap = 8;
constexpr int kSpinnerSize = 32;

// An icon painted in 54 % white.
class EndedIcon : public QWidget {
public:
    EndedIcon(MeetingGlyph glyph, QWidget* parent) : QWidget(parent), glyph_(glyph) {
        setFixedSize(MeetingRoomPage::kEndedIconSize, MeetingRoomPage::kEndedIconSize);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        paintMeetingGlyph(p, rect(), glyph_, QColor(255, 255, 255, 138));
    }

private:
    MeetingGlyph glyph_;
};

void fillBlack(QWidget* widget) {
    widget->setAutoFillBackground(true);
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, Qt::black);
    widget->setPalette(palette);
}

}  // namespace

MeetingRoomPage::MeetingRoomPage(engine::ProviderContainer& container, qint64 meetingId,
                                 QString title, QString code, std::optional<QString> password,
                                 bool embedded, QWidget* parent)
    : QWidget(parent),
      container_(container),
      meetingId_(meetingId),
      title_(std::move(title)),
      code_(std::move(code)),
      password_(std::move(password)),
      embedded_(embedded) {
    setObjectName(QStringLiteral("meetingRoomPage"));
    setFocusPolicy(Qt::StrongFocus);
    fillBlack(this);

    roomView_ = new QWidget(this);
    MeetingRoomNotifier& notifier = room();
    videoArea_ = new MeetingVideoArea(
        notifier.videoSubscriptions(),
        [this](std::optional<qint64> id, bool overShare) { room().setSpotlight(id, overShare); },
        roomView_);
    videoArea_->setObjectName(QStringLiteral("meetingVideoArea"));
    fillBlack(videoArea_);
    videoArea_->setLayerFactory(
        VideoAreaLayer::HlsView,
        [](QWidget* parent, const MeetingRoomState& state) -> QWidget* {
            return new HlsView(state.hlsUrl.value_or(QString()), parent);
        },
        [](QWidget* layer, const MeetingRoomState& state, bool) {
            if (state.hlsUrl) static_cast<HlsView*>(layer)->setHlsUrl(*state.hlsUrl);
        });
    videoArea_->setLayerFactory(VideoAreaLayer::HlsLoading,
                                [](QWidget* parent, const MeetingRoomState&) -> QWidget* {
                                    return new HlsLoadingView(parent);
                                });
    videoArea_->setLayerFactory(
        VideoAreaLayer::ShareView,
        [this](QWidget* parent, const MeetingRoomState&) -> QWidget* {
            // The layouts' tiles: a camera shown before the share keeps its subscription.
            auto* view = new ScreenShareView(videoArea_->tiles(), parent);
            view->setRouter(rootNavigatorKey.router());
            return view;
        },
        [](QWidget* layer, const MeetingRoomState& state, bool wide) {
            static_cast<ScreenShareView*>(layer)->setState(state, wide);
        });
    topBar_ = new MeetingTopBar(roomView_);
    controlBar_ = new MeetingControlBar(roomView_);
    errorToast_ = new MeetingErrorToast(roomView_);
    errorToast_->hide();
    downgrade_ = new DowngradeWarningBar(roomView_);
    downgrade_->hide();
    connect(downgrade_, &DowngradeWarningBar::keepSpeaking, this, [this] { room().keepSpeaking(); });
    signinPrompt_ = new SigninPromptCard(roomView_);
    signinPrompt_->hide();
    connect(signinPrompt_, &SigninPromptCard::submitted, this, [this] { submitSignin(); });
    handBanner_ = new HandRaiseBanner(roomView_);
    handBanner_->hide();
    handTiming_ = new HandBannerTiming(container_.read(meetingRoomEnvironmentProvider).clock, this);
    connect(handTiming_, &HandBannerTiming::changed, this, [this] {
        if (handTiming_->current()) handBanner_->setName(handTiming_->current()->name);
        handBanner_->setVisible(handTiming_->current().has_value() && screen_ == RoomScreen::room);
        layoutRoom();
    });
    connect(handBanner_, &HandRaiseBanner::tapped, handTiming_, &HandBannerTiming::dismiss);
    connect(topBar_, &MeetingTopBar::buttonTapped, this, &MeetingRoomPage::onTopBar);
    connect(controlBar_, &MeetingControlBar::tapped, this, &MeetingRoomPage::onControl);
    drawer_ = new MeetingDrawer(container_, params(), embedded_, roomView_);
    drawer_->hide();
    connect(drawer_, &MeetingDrawer::tabSelected, this, [this](const QString& tab) {
        drawerTab_ = tab;
        render();
    });
    connect(drawer_, &MeetingDrawer::closeRequested, this, [this] {
        drawerTab_.reset();
        render();
    });
    connect(topBar_, &MeetingTopBar::renameTapped, this, [this] { renameMeetingTitle(); });

    waiting_ = new QWidget(this);
    waiting_->setObjectName(QStringLiteral("meetingWaiting"));
    auto* waitingColumn = new QVBoxLayout(waiting_);
    waitingColumn->addStretch(1);
    waitingColumn->addWidget(new BusySpinner(kSpinnerSize, Qt::white, 16, 12, waiting_), 0,
                             Qt::AlignHCenter);
    waitingText_ = new PlainLabel(waiting_);
    waitingText_->setObjectName(QStringLiteral("meetingWaitingText"));
    waitingText_->setAlignment(Qt::AlignCenter);
    waitingText_->setStyleSheet(QStringLiteral("color:#BDBDBD;font-size:%1px;").arg(kWaitingTextSize));
    waitingColumn->addSpacing(12);
    waitingColumn->addWidget(waitingText_);
    waitingColumn->addStretch(1);

    snack_ = new ChatSnackBar(this);

    elapsedTimer_.setInterval(kElapsedTick);
    connect(&elapsedTimer_, &QTimer::timeout, this, &MeetingRoomPage::tickElapsed);
    elapsedTimer_.start();

    // Watching the room keeps it alive for as long as the page exists; the join starts with it.
    watch_ = container_.listen(meetingRoomProvider(params()),
                               [this](const MeetingRoomState& before, const MeetingRoomState& now) {
                                   if (now.lastHandRaised &&
                                       now.lastHandRaised != before.lastHandRaised)
                                       showHandRaiseBanner(*now.lastHandRaised);
                                   render();
                               });
    // A raise the room holds from before this page was shown already (or while no page could
    // show it); the banner is for the raises that happen while the page is there.
    // An embedded page hands its room to the active meeting, which outlives the page. A page of
    // its own ends the active meeting: one meeting at a time.
    if (embedded_) {
        container_.read(activeMeetingProvider).holdRoom(params());
    } else {
        ActiveMeetingNotifier& active = container_.read(activeMeetingProvider);
        active.yieldTo(params());
        // And the other way round: a meeting opened in the shell afterwards, or another page of
        // its own, takes this one's place.
        activeWatch_ = container_.listen(
            activeMeetingProvider,
            [this](const std::optional<ActiveMeeting>&, const std::optional<ActiveMeeting>& now) {
                if (now) giveWayTo(now->roomParams());
            });
        yieldWatch_ = std::make_shared<int>(0);
        active.watchYields(yieldWatch_,
                           [this](const MeetingRoomParams& opened) { giveWayTo(opened); });
    }
    wide_ = isWideWindow();
    render();
}

MeetingRoomPage::~MeetingRoomPage() {
    // The sheet lies on the window, not on the page; it goes with the page.
    if (resultsSheet_) resultsSheet_->close();
    for (const QPointer<ModalOverlay>& dialog : std::as_const(dialogs_))
        if (dialog && !dialog->isFinished()) dialog->finish(ModalOverlay::kDismissed);
}

MeetingRoomNotifier& MeetingRoomPage::room() const {
    return container_.read(meetingRoomProvider(params()));
}

bool MeetingRoomPage::isWideWindow() const {
    return isWide(window()->width());
}

void MeetingRoomPage::setLayoutId(const QString& id) {
    if (id == layoutId_) return;
    layoutId_ = id;
    emit layoutIdChanged(id);
    render();
}

void MeetingRoomPage::toggleDrawer(const QString& tab) {
    if (drawerTab_ == tab)
        drawerTab_.reset();
    else
        drawerTab_ = tab;
    render();
}

std::vector<room_page::RoomLayer> MeetingRoomPage::layers() const {
    return room_page::roomLayers(room().state(), wide_, drawerTab_.has_value(),
                                 handTiming_->current().has_value());
}

MeetingBottomSheet* MeetingRoomPage::signinResultsSheet() const {
    return resultsSheet_.data();
}

std::optional<HandRaiseEvent> MeetingRoomPage::handBanner() const {
    return handTiming_->current();
}

void MeetingRoomPage::showHandRaiseBanner(const HandRaiseEvent& event) {
    handTiming_->show(event);
}

void MeetingRoomPage::render() {
    const MeetingRoomState state = room().state();
    // The end the host asked for keeps the room on screen until the end page replaces it, also
    // when the server's announcement of it comes before the reply.
    screen_ = ending_ && state.status == RoomStatus::ended ? RoomScreen::room
                                                           : room_page::screenFor(state);
    roomView_->setVisible(screen_ == RoomScreen::room);
    waiting_->setVisible(screen_ == RoomScreen::waiting);
    if (screen_ == RoomScreen::waiting)
        waitingText_->setText(state.error.value_or(app::tr(QStringLiteral("meeting.joining"))));
    if (screen_ == RoomScreen::ended) {
        buildEndedView(state);
    } else if (ended_) {
        ended_->hide();
    }
    if (screen_ == RoomScreen::room) renderRoom(state);
    layoutRoom();
    if (state.remoteEnded && !remoteEndHandled_ && !ending_) {
        remoteEndHandled_ = true;
        // After the current frame, and only while the page still exists.
        QTimer::singleShot(0, this, [this] { onRemoteEnded(); });
    }
}

void MeetingRoomPage::renderRoom(const MeetingRoomState& state) {
    MeetingTopBarModel model{
        .title = room_page::displayTitle(state, localTitle_, title_),
        .renamable = room_page::canRename(state, title_, meetingId_),
        .buttons = room_page::topBarButtons(state, wide_),
        .layoutLabel = room_page::layoutLabel(layoutId_),
        .participantCount = state.participantCount(),
        .drawerTab = drawerTab_,
        .code = code_,
        .audioOnly = state.isAudioOnly,
        .recording = state.isRecording,
        .elapsed = room().elapsedText(),
        .headCount = room_page::headCount(state),
        .wide = wide_,
    };
    topBar_->setModel(model);
    videoArea_->setWideOverride(wide_);
    videoArea_->setLayoutId(layoutId_);
    videoArea_->setState(state);
    showWhiteboard(state);
    controlBar_->setState(state, wide_);
    if (drawerTab_)
        drawer_->setModel(state, *drawerTab_,
                          wide_ ? MeetingDrawer::Form::column : MeetingDrawer::Form::sheet);
    drawer_->setVisible(drawerTab_.has_value());
    const bool toast = state.error && state.status == RoomStatus::connected;
    if (toast) errorToast_->setText(*state.error);
    errorToast_->setVisible(toast);
    if (state.downgradeRemaining) downgrade_->setRemaining(*state.downgradeRemaining);
    if (!state.downgradeRemaining) keepFocusFrom(downgrade_);
    downgrade_->setVisible(state.downgradeRemaining.has_value());
    if (!state.showSigninPrompt) signinPrompt_->setPending(false);
    if (!state.showSigninPrompt) keepFocusFrom(signinPrompt_);
    signinPrompt_->setVisible(state.showSigninPrompt);
    handBanner_->setVisible(handTiming_->current().has_value());
}

namespace {

// The board's card over the video area: margins and the gaps above and below it, wide and narrow.
constexpr int kBoardWideMinWidth = 900;
constexpr int kBoardMarginWide = 24, kBoardTopWide = 60, kBoardBottomWide = 100;
constexpr int kBoardMarginNarrow = 8, kBoardTopNarrow = 80, kBoardBottomNarrow = 110;

QRect boardPlacement(QSize area) {
    const bool wide = area.width() >= kBoardWideMinWidth;
    const int side = wide ? kBoardMarginWide : kBoardMarginNarrow;
    const int top = wide ? kBoardTopWide : kBoardTopNarrow;
    const int bottom = wide ? kBoardBottomWide : kBoardBottomNarrow;
    return QRect(side, top, std::max(0, area.width() - 2 * side),
                 std::max(0, area.height() - top - bottom));
}

}  // namespace

void MeetingRoomPage::showWhiteboard(const MeetingRoomState& state) {
    if (!whiteboard_) {
        whiteboard_ = new WhiteboardCanvas(state.myUserId);
        auto* card = new WhiteboardCard(whiteboard_);
        connect(card, &WhiteboardCard::closeClicked, this, [this] { room().toggleWhiteboard(); });
        videoArea_->setOverlay(MeetingVideoArea::Overlay::Whiteboard, card, boardPlacement);
    }
    QString uname = app::tr(QStringLiteral("meeting.user"));
    for (const auto& p : state.participants) {
        if (p.userId == state.myUserId) uname = p.name;
    }
    whiteboard_->setAuthor(uname, WhiteboardCanvas::userColorForId(state.myUserId));
    whiteboard_->setRoom(state.room);
    whiteboard_->parentWidget()->setVisible(state.isWhiteboardOpen);
}

void MeetingRoomPage::buildEndedView(const MeetingRoomState& state) {
    if (ended_) {
        ended_->hide();
        ended_->deleteLater();
    }
    ended_ = new QWidget(this);
    ended_->setObjectName(QStringLiteral("meetingEnded"));
    auto* column = new QVBoxLayout(ended_);
    column->addStretch(1);
    const room_page::EndedFace face = room_page::endedFace(state);
    auto* icon =
        new EndedIcon(face.error ? MeetingGlyph::errorOutline : MeetingGlyph::cameraOff, ended_);
    icon->setObjectName(QStringLiteral("meetingEndedIcon"));
    icon->setProperty("error", face.error);
    column->addWidget(icon, 0, Qt::AlignHCenter);
    auto* text = new PlainLabel(face.text, ended_);
    text->setObjectName(QStringLiteral("meetingEndedText"));
    text->setAlignment(Qt::AlignCenter);
    text->setWordWrap(true);
    text->setStyleSheet(QStringLiteral("color:rgba(255,255,255,179);font-size:15px;"));
    column->addSpacing(16);
    column->addWidget(text);
    auto* back = new QPushButton(app::tr(QStringLiteral("common.back")), ended_);
    back->setObjectName(QStringLiteral("meetingEndedBack"));
    back->setCursor(Qt::PointingHandCursor);
    back->setStyleSheet(QStringLiteral("QPushButton{background:#2F6BFF;color:white;border:none;"
                                       "border-radius:8px;padding:8px 28px;font-size:14px;}"));
    connect(back, &QPushButton::clicked, this, [this] { backFromEnded(); });
    column->addSpacing(20);
    column->addWidget(back, 0, Qt::AlignHCenter);
    column->addStretch(1);
    ended_->setGeometry(rect());
    ended_->show();
    back->setFocus();
}

void MeetingRoomPage::layoutRoom() {
    const QRect page = rect();
    roomView_->setGeometry(page);
    waiting_->setGeometry(page);
    if (ended_) ended_->setGeometry(page);
    // The bars and layers belong to the video area, which gives the drawer column its width.
    const bool column = room_page::drawerBesideVideo(wide_, drawerTab_.has_value());
    const QRect area(0, 0, std::max(0, page.width() - (column ? room_page::kDrawerWidth : 0)),
                     page.height());
    videoArea_->setGeometry(area);
    if (column)
        drawer_->setGeometry(area.width(), 0, page.width() - area.width(), page.height());
    else
        drawer_->setGeometry(0, MeetingDrawer::kSheetTop, area.width(),
                             std::max(0, area.height() - MeetingDrawer::kSheetTop));
    const int barHeight = topBar_->heightForWidth(area.width());
    topBar_->setGeometry(0, 0, area.width(), barHeight);
    const int controlHeight = wide_ ? kControlBarHeightWide : kControlBarHeightNarrow;
    controlBar_->setGeometry(0, area.height() - controlHeight, area.width(), controlHeight);
    const QRect video = videoArea_->geometry();
    if (errorToast_->isVisible()) {
        errorToast_->fit(qMax(160, video.width() - 2 * kToastSideGap));
        errorToast_->move(video.x() + (video.width() - errorToast_->width()) / 2,
                          video.bottom() + 1 - MeetingErrorToast::kBottomGap -
                              errorToast_->height());
    }
    // The layers at the top each keep their own distance from the top edge unless one above them
    // shows: then they go below it, so that the prompt's title and the warning's button are
    // never covered, in a narrow window as in a wide one.
    int free = video.y();
    const auto stack = [&](QWidget* layer, int x, int topGap) {
        const int top = std::max(video.y() + topGap, free);
        layer->move(x, top);
        free = top + layer->height() + kLayerGap;
    };
    if (handBanner_->isVisible()) {
        handBanner_->adjustSize();
        stack(handBanner_, video.x() + (video.width() - handBanner_->width()) / 2,
              HandRaiseBanner::kTopGap);
    }
    if (downgrade_->isVisible()) {
        const int width = qMax(0, video.width() - 2 * DowngradeWarningBar::kSideGap);
        downgrade_->resize(width, downgrade_->sizeHint().height());
        stack(downgrade_, video.x() + DowngradeWarningBar::kSideGap, DowngradeWarningBar::kTopGap);
    }
    if (signinPrompt_->isVisible()) {
        signinPrompt_->adjustSize();
        stack(signinPrompt_, video.x() + (video.width() - signinPrompt_->width()) / 2,
              SigninPromptCard::kTopGap);
    }
    // Bottom first, as the layers are listed.
    videoArea_->lower();
    topBar_->raise();
    handBanner_->raise();
    signinPrompt_->raise();
    downgrade_->raise();
    errorToast_->raise();
    controlBar_->raise();
    drawer_->raise();
    snack_->place();
    snack_->raise();
}

void MeetingRoomPage::tickElapsed() {
    if (screen_ != RoomScreen::room) return;
    topBar_->setElapsed(room().elapsedText());
}

void MeetingRoomPage::onTopBar(TopBarButton button) {
    switch (button) {
        case TopBarButton::participants:
            toggleDrawer(QStringLiteral("participants"));
            break;
        case TopBarButton::chat:
            toggleDrawer(QStringLiteral("chat"));
            break;
        case TopBarButton::invite:
            showInviteOptions();
            break;
        case TopBarButton::layout:
            showLayoutDialog();
            break;
        case TopBarButton::camera:
            toggleCameraPanel();
            break;
    }
}

void MeetingRoomPage::onControl(CtrlButton button) {
    MeetingRoomNotifier& notifier = room();
    switch (button) {
        case CtrlButton::mic:
            notifier.toggleMic();
            break;
        case CtrlButton::cam:
            notifier.toggleCam();
            break;
        case CtrlButton::hand:
            notifier.toggleHand();
            break;
        case CtrlButton::leaveSpeaking:
            notifier.leaveSpeaking();
            break;
        case CtrlButton::whiteboard:
            notifier.toggleWhiteboard();
            break;
        case CtrlButton::record:
            notifier.toggleRecording();
            break;
        case CtrlButton::startSignin:
            notifier.startSignin();
            break;
        case CtrlButton::muteAll:
            if (notifier.muteAll())
                showSnack(QStringLiteral("已全员静音，参会者可手动开启麦克风"), kMuteAllSnackDuration);
            break;
        case CtrlButton::leave:
            leaveMeeting();
            break;
        case CtrlButton::end:
            confirmEndMeeting();
            break;
        case CtrlButton::share:
            notifier.toggleScreenShare();
            break;
        case CtrlButton::signin:
            notifier.submitSignin();
            break;
        case CtrlButton::signinResults:
            showSigninResults();
            break;
    }
}

QCoro::Task<void> MeetingRoomPage::leaveMeeting() {
    if (leaving_) co_return;
    QPointer<MeetingRoomPage> self(this);
    engine::ProviderContainer& container = container_;
    const MeetingRoomParams key = params();
    // The room stays alive until the leave is done, whatever happens to the page meanwhile.
    engine::Subscription keep = container.listen(
        meetingRoomProvider(key), [](const MeetingRoomState&, const MeetingRoomState&) {});
    // Where the user ends up: the window, whichever page it shows then.
    QPointer<QWidget> window = this->window();
    leaving_ = true;
    bool left = false;
    try {
        left = co_await container.read(meetingRoomProvider(key)).leave();
    } catch (...) {
        if (self) {
            leaving_ = false;
            showSnack(room_page::snackFailure(std::current_exception()), kSnackDuration);
        }
        co_return;
    }
    // A refused or failed leave has still left on this computer; the room says why, and the
    // notice goes to the screen the user returns to, since this one goes now.
    const std::optional<QString> failure =
        left ? std::nullopt : container.read(meetingRoomProvider(key)).state().error;
    if (self) self->dropPage();
    if (failure && window) showWindowSnack(window, *failure, int(kSnackDuration.count()));
}

QCoro::Task<void> MeetingRoomPage::backFromEnded() {
    if (leaving_) co_return;
    leaving_ = true;
    // Not waited for, and how it ends does not matter here.
    leaveInBackground(container_, params(), false);
    if (embedded_) {
        container_.read(activeMeetingProvider).exit();
        co_return;
    }
    releaseShellRoom();
    // Only this page goes: a meeting opened from a chat returns to that chat.
    popIfCurrent();
    co_return;
}

void MeetingRoomPage::giveWayTo(const MeetingRoomParams& opened) {
    // The password is part of the room: another one is another room.
    if (opened == params()) return;
    const bool otherMeeting = opened.meetingId != meetingId_;
    QMetaObject::invokeMethod(
        this, [this, otherMeeting] { giveWay(otherMeeting); }, Qt::QueuedConnection);
}

void MeetingRoomPage::giveWay(bool tellServer) {
    // A page already on its way out leaves by itself.
    if (gaveWay_ || leaving_) return;
    gaveWay_ = true;
    leaving_ = true;
    activeWatch_ = {};
    yieldWatch_.reset();
    elapsedTimer_.stop();
    // The media stop now and the server hears that this member left (a host too), unless the
    // member stays in this meeting through the shell's room.
    if (tellServer)
        leaveInBackground(container_, params(), true);
    else
        room().depart(false);
    popIfCurrent();
}

void MeetingRoomPage::keepInShell() {
    // Embedded, the shell holds the room already; a page on its way out has left it.
    if (embedded_ || leaving_) return;
    ActiveMeetingNotifier& active = container_.read(activeMeetingProvider);
    active.open(ActiveMeeting{.meetingId = meetingId_,
                              .title = title_,
                              .code = code_,
                              .password = password_,
                              .visible = false});
    if (active.holdsRoom()) return;
    // No shell took the room: the member leaves it properly rather than vanish from it.
    leaving_ = true;
    active.exit();
    leaveInBackground(container_, params(), true);
}

void MeetingRoomPage::releaseShellRoom() {
    // The shell's embedded page may show this very room (the same meeting opened there): left
    // here, it goes too rather than stay on a room that is over.
    ActiveMeetingNotifier& active = container_.read(activeMeetingProvider);
    if (!embedded_ && active.state() && active.state()->roomParams() == params()) active.exit();
}

void MeetingRoomPage::popIfCurrent() {
    // Only this page goes; one that is covered (by a call, say) goes when it is shown again.
    QPointer<engine::Router> router(rootNavigatorKey.router());
    if (router && router->currentPage() == this) router->pop();
}

QCoro::Task<void> MeetingRoomPage::confirmEndMeeting() {
    QPointer<MeetingRoomPage> self(this);
    auto asked = showConfirmDialog(
        this, app::tr(QStringLiteral("meeting.endTitle")), app::tr(QStringLiteral("meeting.endConfirm")),
        app::tr(QStringLiteral("meeting.endTitle")), ConfirmDialogOptions{.danger = true});
    closeWithPage();
    const std::optional<bool> confirmed = co_await std::move(asked);
    // An end that came from elsewhere meanwhile leaves nothing to end.
    if (!self || confirmed != true || ending_ || remoteEndHandled_) co_return;
    engine::ProviderContainer& container = container_;
    const MeetingRoomParams key = params();
    engine::Subscription keep = container.listen(
        meetingRoomProvider(key), [](const MeetingRoomState&, const MeetingRoomState&) {});
    MeetingRoomNotifier& notifier = container.read(meetingRoomProvider(key));
    const MeetingStats stats = MeetingStats::fromState(
        notifier.state(), title_, container.read(meetingRoomEnvironmentProvider).clock->now());
    // The recording that runs now is the one the end page lists.
    const std::optional<qint64> recordingId = notifier.state().activeRecordingId;
    bool ended = false;
    ending_ = true;
    try {
        ended = co_await notifier.endMeeting();
    } catch (const std::exception&) {
    }
    if (!self) co_return;
    ending_ = false;
    if (ended) {
        goToEndPage(stats, recordingId);
        co_return;
    }
    // A refusal is the room's toast; the room stays on screen, and an end that came from
    // elsewhere meanwhile is handled now.
    render();
}

void MeetingRoomPage::goToEndPage(const MeetingStats& stats, std::optional<qint64> recordingId) {
    QPointer<engine::Router> router(rootNavigatorKey.router());
    QWidget* endPage = new MeetingEndPage(&container_, MeetingEndPage::fromStats(stats, recordingId));
    if (embedded_) {
        container_.read(activeMeetingProvider).exit();
    } else if (router) {
        releaseShellRoom();
        // The end page sits directly above the first page; this page goes with the others.
        while (router && router->canPop()) router->pop();
    }
    if (!router) {
        delete endPage;
        return;
    }
    router->pushPage(endPage);
}

QCoro::Task<void> MeetingRoomPage::submitSignin() {
    QPointer<MeetingRoomPage> self(this);
    co_await room().submitSignin();
    // A failed sign-in keeps the prompt; its button takes another press.
    if (self) self->signinPrompt_->setPending(false);
}

QCoro::Task<void> MeetingRoomPage::showSigninResults() {
    if (resultsSheet_) co_return;
    QPointer<MeetingRoomPage> self(this);
    try {
        co_await room().fetchSigninResults();
    } catch (const std::exception&) {
        // The room reports its own failures; the sheet shows what the state holds.
    }
    if (!self || resultsSheet_) co_return;
    auto* content = new SigninResultsSheet(container_, params());
    resultsSheet_ = new MeetingBottomSheet(this, content);
    connect(content, &SigninResultsSheet::closeRequested, resultsSheet_.data(),
            &MeetingBottomSheet::close);
}

QCoro::Task<void> MeetingRoomPage::onRemoteEnded() {
    QPointer<MeetingRoomPage> self(this);
    try {
        co_await room().leave();
    } catch (const std::exception&) {
        // The meeting is over either way; a host's refusal included.
    }
    if (!self) co_return;
    auto asked = showConfirmDialog(
        this, app::tr(QStringLiteral("meeting.ended")),
        app::tr(QStringLiteral("meeting.endedByHostTip")), app::tr(QStringLiteral("common.confirm")),
        ConfirmDialogOptions{.showCancel = false, .barrierDismissible = false});
    closeWithPage();
    const std::optional<bool> confirmed = co_await std::move(asked);
    // Nothing but a confirmation ends the dialog; a window that went away takes the page along.
    if (!self || confirmed != true) co_return;
    dropPage();
}

void MeetingRoomPage::dropPage() {
    if (embedded_) {
        container_.read(activeMeetingProvider).exit();
        return;
    }
    releaseShellRoom();
    QPointer<engine::Router> router(rootNavigatorKey.router());
    while (router && router->canPop()) router->pop();
}

QCoro::Task<void> MeetingRoomPage::showLayoutDialog() {
    QPointer<MeetingRoomPage> self(this);
    auto asked = RoomLayoutDialog::ask(this, layoutId_);
    closeWithPage();
    const std::optional<QString> chosen = co_await std::move(asked);
    if (!self || !chosen) co_return;
    setLayoutId(*chosen);
}

QCoro::Task<void> MeetingRoomPage::toggleCameraPanel() {
    drawerTab_.reset();
    render();
    const MeetingRoomState state = room().state();
    CameraGridPanelConfig config{
        .meetingId = meetingId_,
        .onClose = {},
        .room = state.room,
        .myUserId = state.myUserId,
        .params = params(),
        .meetingTitle = state.meeting ? state.meeting->title : QString(),
    };
    auto shown = CameraPanelDialog::showOver(this, container_, std::move(config));
    // It watches the room: left open, it would keep the meeting going after the page.
    closeWithPage();
    co_await std::move(shown);
}

QCoro::Task<void> MeetingRoomPage::renameMeetingTitle() {
    QPointer<MeetingRoomPage> self(this);
    engine::ProviderContainer& container = container_;
    const MeetingRoomState state = room().state();
    const qint64 meetingId = state.meeting ? state.meeting->id : meetingId_;
    const QString current = room_page::displayTitle(state, localTitle_, title_);
    auto asked = MeetingRenameDialog::ask(this, current);
    closeWithPage();
    const std::optional<QString> result = co_await std::move(asked);
    if (!self) co_return;
    const std::optional<QString> title = MeetingRenameDialog::titleToSend(current, result);
    if (!title) co_return;
    try {
        const bool updated = co_await container.read(meetingApiProvider).updateMeeting(meetingId, *title);
        if (!updated) throw std::runtime_error("Exception: 接口返回失败");
    } catch (...) {
        if (self)
            self->showSnack(QStringLiteral("修改会议名失败: ") +
                                room_page::failureDescription(std::current_exception()),
                            kSnackDuration);
        co_return;
    }
    if (!self) co_return;
    if (room().state().meeting) {
        room().updateMeetingTitle(*title);
    } else {
        localTitle_ = *title;
        render();
    }
}

void MeetingRoomPage::closeWithPage() {
    ModalOverlay* top = ModalOverlay::topmostOn(ModalOverlay::hostFor(this));
    if (!top || dialogs_.contains(top)) return;
    dialogs_.removeAll(nullptr);
    dialogs_.append(top);
}

void MeetingRoomPage::showSnack(const QString& text, std::chrono::milliseconds duration) {
    snack_->showText(text, kSnackBackground, int(duration.count()));
}

void MeetingRoomPage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const bool wide = isWideWindow();
    if (wide != wide_) {
        wide_ = wide;
        render();
        return;
    }
    layoutRoom();
}

void MeetingRoomPage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (gaveWay_) {
        QMetaObject::invokeMethod(this, [this] { popIfCurrent(); }, Qt::QueuedConnection);
        return;
    }
    // Keys (a back request among them) reach the room once it is on screen.
    QWidget* focused = QApplication::focusWidget();
    if (!focused || !isAncestorOf(focused)) setFocus(Qt::OtherFocusReason);
    const bool wide = isWideWindow();
    if (wide != wide_) {
        wide_ = wide;
        render();
    }
}

void MeetingRoomPage::keepFocusFrom(QWidget* layer) {
    QWidget* focus = QApplication::focusWidget();
    if (focus && (focus == layer || layer->isAncestorOf(focus))) setFocus(Qt::OtherFocusReason);
}

void MeetingRoomPage::keyPressEvent(QKeyEvent* event) {
    // A back request never pops the room: it asks to leave.
    if (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Back) {
        leaveMeeting();
        return;
    }
    QWidget::keyPressEvent(event);
}

}  // namespace app
