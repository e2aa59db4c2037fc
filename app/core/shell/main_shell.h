#pragma once

#include <QCoroTask>
#include <QPointer>
#include <QVariant>
#include <optional>

#include "core/shell/return_meeting_button.h"
#include "core/shell/shell_rules.h"
#include "engine/state/consumer_widget.h"
#include "features/meeting/providers/active_meeting.h"

class QStackedWidget;

namespace engine {
class ShellContext;
}

namespace app {

class BottomBar;
class SideBar;

// The frame around the four branches of the shell route. At 900 px and more: the dark side bar
// beside the wide content (the chat layout, the contacts layout or the branch's own page).
// Narrower: the current branch's pages above a bottom bar. In both, the active meeting covers the
// content while it is visible, and a button brings it back while it is hidden; the bars' entries
// hide and show it the same way. So a window narrowed during a meeting keeps it on screen, with
// its media, instead of dropping the page and leaving the room running unseen. It also loads the
// server's navigation switches after its first frame.
class MainShell : public engine::ConsumerWidget {
    Q_OBJECT
public:
    static constexpr int kReturnButtonMargin = 20;
    // Between the pages and the return button above it.
    static constexpr int kReturnButtonGap = 8;

    MainShell(engine::ShellContext& context, engine::ProviderContainer& container,
              QWidget* parent = nullptr);
    ~MainShell() override;

    // Switches to branch |index|; the branch already shown goes back to its starting location.
    void goBranch(int index);

    // A "settingsAction" message of a secondary window: "logout", "checkUpdate",
    // "profileUpdated" or "localeChanged" with its "code"; anything else is ignored.
    QCoro::Task<void> handleSettingsAction(QVariant payload);

    bool isWideLayout() const { return wide_; }
    SideBar* sideBar() const { return sideBar_; }
    BottomBar* bottomBar() const { return bottomBar_; }
    // The wide layout's content beside the side bar (the branch's page stack in the narrow one).
    QWidget* content() const;
    // The embedded meeting screen, while there is an active meeting.
    QWidget* meetingRoom() const { return meetingRoom_; }
    ReturnMeetingButton* returnMeetingButton() const { return returnButton_; }
    // The way back to a hidden meeting over a chat pushed on the root navigator, which covers the
    // shell and its own return button; null until first needed.
    ReturnMeetingButton* coveringReturnButton() const { return coveringReturn_; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void rebuild();
    void applyContent(shell::Content content);
    void applyMeeting(const std::optional<ActiveMeeting>& meeting);
    void layoutContentArea();
    void scheduleCorrection();
    // A tap on an entry of either bar: the active meeting is hidden or brought back first.
    void onNavSelect(int branchIndex);
    void openProfileSheet();
    bool currentlyWide() const;
    // Shows the covering return button while a chat on the root navigator covers the shell and
    // the active meeting is hidden; checked again after the next event-loop turn.
    void scheduleCoveringCheck();
    void updateCoveringReturn();
    // The covering button's tap: the pages above the shell go and the meeting is shown.
    void bringMeetingBack();

    QPointer<engine::ShellContext> context_;
    SideBar* sideBar_;
    BottomBar* bottomBar_;
    QWidget* contentArea_;
    QStackedWidget* branchStack_;  // the branch's page stack, and the wide layouts beside it
    QWidget* branchView_;
    QPointer<QWidget> wideLayout_;  // the chat or contacts layout while shown
    shell::Content contentKind_ = shell::Content::branchPage;
    QPointer<QWidget> meetingRoom_;
    std::optional<ActiveMeeting> embeddedMeeting_;  // the meeting meetingRoom_ was built for
    ReturnMeetingButton* returnButton_;
    // Lies on the root navigator beside the shell, so that it can be over the pages above it.
    QPointer<ReturnMeetingButton> coveringReturn_;
    QPointer<QWidget> watchedNavigator_;
    bool coveringCheckPending_ = false;
    bool wide_ = false;
    bool correctionPending_ = false;
    bool navConfigRequested_ = false;
};

}  // namespace app
