#include "core/shell/main_shell.h"

#include <QHBoxLayout>
#include <QResizeEvent>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "core/i18n/i18n_revision_notifier.h"
#include "core/i18n/locale_notifier.h"
#include "core/navigation/nav_config_notifier.h"
#include "core/navigation/root_navigator.h"
#include "core/shell/bottom_bar.h"
#include "core/shell/return_meeting_button.h"
#include "core/shell/side_bar.h"
#include "core/shell/update_check_hook.h"
#include "core/theme/app_theme.h"
#include "core/update/update_gate.h"
#include "core/utils/layout.h"
#include "core/window/sub_window_bus.h"
#include "engine/router/router.h"
#include "engine/router/shell_context.h"
#include "features/auth/providers/auth_notifier.h"
#include "features/im/pages/chat_page.h"
#include "features/im/providers/conversation_list_notifier.h"
#include "features/screens/screens.h"

namespace app {

namespace {
constexpr auto kUnknownUserName = "?";
constexpr auto kSettingsActionMethod = "settingsAction";
// The shell whose handler the bus holds, so that an older shell going away leaves it be.
MainShell* settingsActionOwner = nullptr;
}  // namespace

MainShell::MainShell(engine::ShellContext& context, engine::ProviderContainer& container,
                     QWidget* parent)
    : engine::ConsumerWidget(parent, &container), context_(&context) {
    setObjectName(QStringLiteral("mainShell"));
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, AppTheme::color(AppTheme::kPageBackground));
    setPalette(palette);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    sideBar_ = new SideBar(this);
    row->addWidget(sideBar_);

    auto* column = new QVBoxLayout;
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    row->addLayout(column, 1);
    contentArea_ = new QWidget(this);
    contentArea_->setObjectName(QStringLiteral("shellContent"));
    contentArea_->installEventFilter(this);
    column->addWidget(contentArea_, 1);
    bottomBar_ = new BottomBar(this);
    column->addWidget(bottomBar_);

    branchStack_ = new QStackedWidget(contentArea_);
    branchView_ = context.view();
    branchStack_->addWidget(branchView_);
    returnButton_ = new ReturnMeetingButton(QString(), contentArea_);
    returnButton_->hide();

    connect(sideBar_, &SideBar::selected, this, &MainShell::onNavSelect);
    connect(sideBar_, &SideBar::avatarTapped, this, &MainShell::openProfileSheet);
    connect(sideBar_, &SideBar::settingsTapped, this, &MainShell::openProfileSheet);
    connect(bottomBar_, &BottomBar::tapped, this, &MainShell::onNavSelect);
    connect(returnButton_, &QAbstractButton::clicked, this,
            [this] { read(activeMeetingProvider).setVisible(true); });
    connect(&context, &engine::ShellContext::currentIndexChanged, this, &MainShell::rebuild);

    watch(i18nRevisionProvider, [this](const int&) { rebuild(); });
    watch(navConfigProvider, [this](const NavConfig&) { rebuild(); });
    watch(activeMeetingProvider, [this](const std::optional<ActiveMeeting>&) { rebuild(); });
    watch(authProvider, [this](const AuthState&) { rebuild(); });
    // Only the total matters here; the list changes far more often than it.
    watch(conversationListProvider,
          [this](const ConversationListState& previous, const ConversationListState& next) {
              if (previous.totalUnread() != next.totalUnread()) rebuild();
          });

    settingsActionOwner = this;
    SubWindowBus::on(QString::fromLatin1(kSettingsActionMethod),
                     [self = QPointer<MainShell>(this)](const QVariant& payload) {
                         if (self) self->handleSettingsAction(payload);
                     });
    // The automatic update check, once per process after the first frame; also the manual one.
    new UpdateGate(this, container);

    rebuild();
}

MainShell::~MainShell() {
    // The covering button lies outside the shell; it goes with it.
    delete coveringReturn_.data();
    if (settingsActionOwner != this) return;
    settingsActionOwner = nullptr;
    SubWindowBus::off(QString::fromLatin1(kSettingsActionMethod));
}

QWidget* MainShell::content() const {
    return branchStack_->currentWidget();
}

bool MainShell::currentlyWide() const {
    return isWide(window()->width());
}

void MainShell::goBranch(int index) {
    if (!context_) return;
    context_->goBranch(index, index == context_->currentIndex());
}

void MainShell::rebuild() {
    if (!context_) return;
    const std::vector<shell::NavEntry> entries =
        shell::visibleNavEntries(container().readState(navConfigProvider));
    const int current = context_->currentIndex();
    wide_ = currentlyWide();
    const int unread = container().readState(conversationListProvider).totalUnread();

    if (shell::branchCorrection(entries, current, wide_)) scheduleCorrection();

    sideBar_->setVisible(wide_);
    bottomBar_->setVisible(!wide_);
    if (wide_) {
        const std::optional<UserModel> user = container().readState(authProvider).user;
        sideBar_->setModel(
            {.currentIndex = current,
             .entries = entries,
             .unreadCount = unread,
             .displayName = user ? user->displayName() : QString::fromLatin1(kUnknownUserName),
             .avatarUrl = user ? std::optional<QString>(user->avatarUrl) : std::nullopt});
    } else {
        bottomBar_->setModel(entries, shell::displayIndex(entries, current), unread);
    }
    applyContent(wide_ ? shell::contentFor(current) : shell::Content::branchPage);
    // Both layouts hold the active meeting: a meeting never goes on out of sight.
    applyMeeting(container().readState(activeMeetingProvider));
    layoutContentArea();
    scheduleCoveringCheck();
}

void MainShell::applyContent(shell::Content content) {
    if (content == contentKind_ && (content == shell::Content::branchPage || wideLayout_)) return;
    if (wideLayout_) {
        // Deleted later: the change may come from inside the layout itself.
        wideLayout_->hide();
        branchStack_->removeWidget(wideLayout_);
        wideLayout_->deleteLater();
        wideLayout_ = nullptr;
    }
    contentKind_ = content;
    switch (content) {
        case shell::Content::chatLayout:
            wideLayout_ = screens::chatTripleLayout(container());
            break;
        case shell::Content::contactLayout:
            wideLayout_ = screens::contactTripleLayout(container());
            break;
        case shell::Content::branchPage:
            break;
    }
    if (wideLayout_) {
        branchStack_->addWidget(wideLayout_);
        branchStack_->setCurrentWidget(wideLayout_);
    } else {
        branchStack_->setCurrentWidget(branchView_);
    }
}

void MainShell::applyMeeting(const std::optional<ActiveMeeting>& meeting) {
    const bool replaced = meeting && embeddedMeeting_ && !embeddedMeeting_->sameMeetingAs(*meeting);
    if (meetingRoom_ && (!meeting || replaced)) {
        meetingRoom_->hide();
        meetingRoom_->deleteLater();
        meetingRoom_ = nullptr;
    }
    embeddedMeeting_ = meeting;
    if (!meeting) {
        branchStack_->show();
        returnButton_->hide();
        return;
    }
    if (!meetingRoom_) {
        meetingRoom_ = screens::meetingRoomPage(container(), meeting->meetingId, meeting->title,
                                                meeting->code, meeting->password, true);
        meetingRoom_->setParent(contentArea_);
    }
    // Hidden widgets keep their state (a hidden meeting stays connected) but get no paint or input.
    meetingRoom_->setVisible(meeting->visible);
    branchStack_->setVisible(!meeting->visible);
    returnButton_->setTitle(meeting->title);
    returnButton_->setVisible(!meeting->visible);
}

void MainShell::layoutContentArea() {
    const QRect area = contentArea_->rect();
    const QSize button = returnButton_->sizeHint();
    // While the way back to a hidden meeting shows, the pages end above it, so that it covers
    // nothing of theirs (the last row of a list, a send button, the sign-out button).
    QRect pages = area;
    if (!returnButton_->isHidden())
        pages.setBottom(area.bottom() - kReturnButtonMargin - button.height() - kReturnButtonGap);
    branchStack_->setGeometry(pages);
    if (meetingRoom_) meetingRoom_->setGeometry(area);
    // Narrow pages keep their own floating button in the bottom-right corner: the way back to
    // the meeting sits in the middle there.
    const int left = wide_ ? area.right() + 1 - kReturnButtonMargin - button.width()
                           : area.left() + (area.width() - button.width()) / 2;
    returnButton_->setGeometry(left, area.bottom() + 1 - kReturnButtonMargin - button.height(),
                               button.width(), button.height());
    returnButton_->raise();
}

void MainShell::scheduleCorrection() {
    if (correctionPending_) return;
    correctionPending_ = true;
    // After the current frame, and only while the shell is still shown.
    QTimer::singleShot(0, this, [this] {
        correctionPending_ = false;
        if (!context_) return;
        const auto target = shell::branchCorrection(
            shell::visibleNavEntries(container().readState(navConfigProvider)),
            context_->currentIndex(), currentlyWide());
        if (target) goBranch(*target);
    });
}

void MainShell::onNavSelect(int branchIndex) {
    const shell::SelectOutcome outcome =
        shell::sidebarSelect(branchIndex, container().readState(activeMeetingProvider));
    if (outcome.setMeetingVisible)
        read(activeMeetingProvider).setVisible(*outcome.setMeetingVisible);
    if (outcome.switchBranch) goBranch(branchIndex);
}

void MainShell::openProfileSheet() {
    screens::showProfileSheet(container());
}

QCoro::Task<void> MainShell::handleSettingsAction(QVariant payload) {
    const shell::SettingsAction action = shell::parseSettingsAction(payload);
    engine::ProviderContainer& providers = container();
    switch (action.kind) {
        case shell::SettingsAction::logout:
            co_await providers.read(authProvider).logout();
            break;
        case shell::SettingsAction::checkUpdate:
            if (QWidget* context = rootNavigatorContext();
                context && UpdateCheckHook::checkManually) {
                UpdateCheckHook::checkManually(context);
            }
            break;
        case shell::SettingsAction::profileUpdated:
            providers.read(authProvider).refreshProfile();
            break;
        case shell::SettingsAction::localeChanged:
            co_await providers.read(localeProvider).applyExternal(action.code);
            break;
        case shell::SettingsAction::none:
            break;
    }
}

void MainShell::resizeEvent(QResizeEvent* event) {
    engine::ConsumerWidget::resizeEvent(event);
    if (currentlyWide() != wide_) rebuild();
}

void MainShell::showEvent(QShowEvent* event) {
    engine::ConsumerWidget::showEvent(event);
    if (currentlyWide() != wide_) rebuild();
    scheduleCoveringCheck();
    if (navConfigRequested_) return;
    navConfigRequested_ = true;
    // The server's switches are fetched once the first frame is up.
    QTimer::singleShot(0, this, [this] { read(navConfigProvider).load(); });
}

void MainShell::hideEvent(QHideEvent* event) {
    engine::ConsumerWidget::hideEvent(event);
    // Covered by a root page, or gone with the window.
    scheduleCoveringCheck();
}

void MainShell::scheduleCoveringCheck() {
    if (coveringCheckPending_) return;
    coveringCheckPending_ = true;
    // Once the navigation under way has settled which page is on top.
    QTimer::singleShot(0, this, [this] {
        coveringCheckPending_ = false;
        updateCoveringReturn();
    });
}

void MainShell::updateCoveringReturn() {
    QWidget* navigator = parentWidget();
    if (navigator && navigator != watchedNavigator_) {
        // Pages pushed above the shell, and popped, are children of the same navigator.
        if (watchedNavigator_) watchedNavigator_->removeEventFilter(this);
        watchedNavigator_ = navigator;
        navigator->installEventFilter(this);
    }
    const std::optional<ActiveMeeting> meeting = container().readState(activeMeetingProvider);
    engine::Router* router = mountedRootRouter();
    QWidget* top = router ? router->currentPage() : nullptr;
    // Only a chat: a call, the lock screen or a sheet keeps the whole window.
    const bool covered = meeting && !meeting->visible && navigator && top && top != this &&
                         top->parentWidget() == navigator && qobject_cast<ChatPage*>(top) &&
                         !isVisible();
    if (!covered) {
        if (coveringReturn_) coveringReturn_->hide();
        return;
    }
    if (!coveringReturn_) {
        coveringReturn_ = new ReturnMeetingButton(meeting->title, navigator);
        connect(coveringReturn_, &QAbstractButton::clicked, this, &MainShell::bringMeetingBack);
    }
    coveringReturn_->setTitle(meeting->title);
    // Below the chat's header, in the middle: clear of its back button and of the composer.
    const QSize button = coveringReturn_->sizeHint();
    coveringReturn_->setGeometry((navigator->width() - button.width()) / 2,
                                 AppTheme::kTopBarHeight + kReturnButtonGap, button.width(),
                                 button.height());
    coveringReturn_->show();
    coveringReturn_->raise();
}

void MainShell::bringMeetingBack() {
    if (coveringReturn_) coveringReturn_->hide();
    QPointer<MainShell> self(this);
    engine::Router* router = mountedRootRouter();
    // The pages above the shell go; a shell page underneath is shown at once.
    for (int guard = 0; self && router && !isVisible() && router->canPop() && guard < 32; ++guard)
        router->pop();
    if (self) read(activeMeetingProvider).setVisible(true);
}

bool MainShell::eventFilter(QObject* watched, QEvent* event) {
    if (watched == contentArea_ && event->type() == QEvent::Resize) layoutContentArea();
    if (watched == watchedNavigator_ &&
        (event->type() == QEvent::ChildAdded || event->type() == QEvent::ChildRemoved ||
         event->type() == QEvent::Resize))
        scheduleCoveringCheck();
    return engine::ConsumerWidget::eventFilter(watched, event);
}

}  // namespace app
