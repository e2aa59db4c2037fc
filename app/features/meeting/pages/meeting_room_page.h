#pragma once

#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <memory>
#include <optional>
#include <vector>

#include "engine/state/subscription.h"
#include "features/meeting/models/meeting_room_params.h"
#include "features/meeting/pages/meeting_room_page_rules.h"
#include "features/meeting/widgets/room/meeting_stats.h"

class QLabel;

namespace engine {
class ProviderContainer;
}

namespace app {

class ChatSnackBar;
class DowngradeWarningBar;
class HandBannerTiming;
class HandRaiseBanner;
class MeetingBottomSheet;
class MeetingControlBar;
class MeetingDrawer;
class MeetingErrorToast;
class ModalOverlay;
class SigninPromptCard;
class MeetingRoomNotifier;
class WhiteboardCanvas;
class MeetingTopBar;
class MeetingVideoArea;

// The in-meeting screen of one meeting: embedded in the main shell as the active meeting, or a
// page of its own on the root navigator. It watches the room of (meeting id, password), draws it
// and forwards the user's actions to the room; it keeps the room alive while it exists.
class MeetingRoomPage : public QWidget {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kElapsedTick{1'000};
    static constexpr std::chrono::milliseconds kSnackDuration{4'000};
    static constexpr std::chrono::milliseconds kMuteAllSnackDuration{2'000};
    static constexpr int kControlBarHeightWide = 88;
    static constexpr int kControlBarHeightNarrow = 94;
    static constexpr int kWaitingTextSize = 14;
    static constexpr int kEndedIconSize = 64;

    MeetingRoomPage(engine::ProviderContainer& container, qint64 meetingId, QString title,
                    QString code, std::optional<QString> password, bool embedded,
                    QWidget* parent = nullptr);
    ~MeetingRoomPage() override;

    qint64 meetingId() const { return meetingId_; }
    const QString& title() const { return title_; }
    const QString& code() const { return code_; }
    const std::optional<QString>& password() const { return password_; }
    bool isEmbedded() const { return embedded_; }
    MeetingRoomParams params() const { return MeetingRoomParams{meetingId_, password_}; }
    engine::ProviderContainer& container() const { return container_; }
    MeetingRoomNotifier& room() const;

    // The page's own state.
    const QString& layoutId() const { return layoutId_; }
    void setLayoutId(const QString& id);
    const std::optional<QString>& drawerTab() const { return drawerTab_; }
    // Closes the drawer when |tab| is open, else opens |tab|.
    void toggleDrawer(const QString& tab);
    bool isWideWindow() const;

    room_page::RoomScreen screen() const { return screen_; }
    std::vector<room_page::RoomLayer> layers() const;
    MeetingTopBar* topBar() const { return topBar_; }
    MeetingControlBar* controlBar() const { return controlBar_; }
    MeetingVideoArea* videoArea() const { return videoArea_; }
    MeetingDrawer* drawer() const { return drawer_; }
    QWidget* waitingView() const { return waiting_; }
    QWidget* endedView() const { return ended_; }
    MeetingErrorToast* errorToast() const { return errorToast_; }
    DowngradeWarningBar* downgradeWarning() const { return downgrade_; }
    SigninPromptCard* signinPrompt() const { return signinPrompt_; }
    HandRaiseBanner* handRaiseBanner() const { return handBanner_; }
    // The raised hand the banner shows, if any.
    std::optional<HandRaiseEvent> handBanner() const;
    // The host's sign-in results sheet while it is open.
    MeetingBottomSheet* signinResultsSheet() const;
    ChatSnackBar* snackBar() const { return snack_; }

    // The ways out: leave (also a back request) and, for the host, end for everybody.
    QCoro::Task<void> leaveMeeting();
    QCoro::Task<void> confirmEndMeeting();
    QCoro::Task<void> showSigninResults();

    // The top bar's tools: the layout choice, the camera-source panel (it only opens it) and the
    // host's rename of the meeting.
    QCoro::Task<void> showLayoutDialog();
    QCoro::Task<void> toggleCameraPanel();
    QCoro::Task<void> renameMeetingTitle();

signals:
    void layoutIdChanged(const QString& layoutId);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void showWhiteboard(const MeetingRoomState& state);
    void render();
    // A layer that goes while it holds the keyboard hands it to the room: hidden, it would pass
    // it on along the window's chain, to the shell around the room.
    void keepFocusFrom(QWidget* layer);
    void renderRoom(const MeetingRoomState& state);
    void layoutRoom();
    void tickElapsed();
    void onControl(room_page::CtrlButton button);
    void onTopBar(room_page::TopBarButton button);
    // The invite button: the choice, then the share page or the contact picker.
    QCoro::Task<void> showInviteOptions();
    QCoro::Task<void> inviteUsers();
    void goToEndPage(const MeetingStats& stats, std::optional<qint64> recordingId);
    // Leaves the screen: the active meeting ends when embedded, else the root navigator goes
    // back to its first page.
    void dropPage();
    QCoro::Task<void> backFromEnded();
    // Another meeting (or this one with another password) was opened in the shell or as another
    // page of its own while this page of its own is up (from a secondary window, a chat's
    // invitation): this room goes, the server told with |tellServer|, and so does the page.
    void giveWay(bool tellServer);
    // |opened| is another room than this page's: it gives way once the opening has run.
    void giveWayTo(const MeetingRoomParams& opened);
    // Hands this page's room to the shell as its hidden active meeting, so that the member stays
    // in it when the pages above the shell go (the share page's way to the messages).
    void keepInShell();
    // A page of its own that leaves takes the shell's embedded page of the same room along.
    void releaseShellRoom();
    void popIfCurrent();
    void showSnack(const QString& text, std::chrono::milliseconds duration);
    // Dialogs lie on the window, not on the page: the one just opened is closed with the page.
    void closeWithPage();
    void buildEndedView(const MeetingRoomState& state);
    void showHandRaiseBanner(const HandRaiseEvent& event);
    QCoro::Task<void> submitSignin();
    // Confirms an end that came from elsewhere and takes the page away; once per page.
    QCoro::Task<void> onRemoteEnded();

    engine::ProviderContainer& container_;
    const qint64 meetingId_;
    const QString title_;
    const QString code_;
    const std::optional<QString> password_;
    const bool embedded_;

    std::optional<QString> drawerTab_;
    QString layoutId_ = QString::fromLatin1(room_page::kDefaultLayout);
    QString localTitle_;
    bool wide_ = true;
    room_page::RoomScreen screen_ = room_page::RoomScreen::room;
    bool leaving_ = false;
    // The host's own end is on its way: the end the server announces meanwhile is this one.
    bool ending_ = false;
    bool remoteEndHandled_ = false;
    bool gaveWay_ = false;

    engine::Subscription watch_;
    engine::Subscription activeWatch_;
    // Lives as long as a page of its own that may be told to give way.
    std::shared_ptr<void> yieldWatch_;
    QTimer elapsedTimer_;
    QWidget* roomView_ = nullptr;
    MeetingVideoArea* videoArea_ = nullptr;
    WhiteboardCanvas* whiteboard_ = nullptr;  // made with the first room state, hidden when closed
    MeetingTopBar* topBar_ = nullptr;
    MeetingControlBar* controlBar_ = nullptr;
    MeetingDrawer* drawer_ = nullptr;
    MeetingErrorToast* errorToast_ = nullptr;
    DowngradeWarningBar* downgrade_ = nullptr;
    SigninPromptCard* signinPrompt_ = nullptr;
    HandRaiseBanner* handBanner_ = nullptr;
    HandBannerTiming* handTiming_ = nullptr;
    QPointer<MeetingBottomSheet> resultsSheet_;
    QList<QPointer<ModalOverlay>> dialogs_;
    QWidget* waiting_ = nullptr;
    QLabel* waitingText_ = nullptr;
    QWidget* ended_ = nullptr;
    ChatSnackBar* snack_ = nullptr;
};

}  // namespace app
