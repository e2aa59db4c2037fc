#pragma once

#include <QCoroTask>
#include <QVariant>
#include <QWidget>
#include <functional>
#include <optional>

#include "engine/state/subscription.h"
#include "features/meeting/models/meeting_model.h"

class QLabel;
class QScrollArea;
class QToolButton;

namespace engine {
class ProviderContainer;
}

namespace app {

class ChatSnackBar;
class PullToRefresh;
struct MeetingListState;

// The meetings tab ("/meeting"): quick meeting, join by code and schedule, then the ongoing,
// upcoming and past meetings; cards below 900 px, a dated header and rows from 900 px on. Joining
// embeds the room in a wide window and pushes it as a page in a narrow one. While the page exists
// it takes the secondary windows' "meetingCreated" and "joinMeeting" messages.
class MeetingListPage : public QWidget {
    Q_OBJECT
public:
    // What the body shows.
    enum class Body { loading, error, list };

    // Hooks for the screens that come with other features; unset, the invite buttons open the
    // share page and the camera-source button does nothing.
    using MeetingHook =
        std::function<void(QWidget* context, engine::ProviderContainer&, const MeetingModel&)>;
    static void setShareHandler(MeetingHook hook);         // the invite buttons
    // The wide rows' camera-source button; unset, it opens ShareCameraSourceDialog.
    static void setCameraSourceHandler(MeetingHook hook);

    static constexpr auto kMeetingCreatedMessage = "meetingCreated";
    static constexpr auto kJoinMeetingMessage = "joinMeeting";
    static constexpr int kNoticeMs = 4000;
    static constexpr QRgb kNoticeColor = 0xFF323232;
    static constexpr int kStateIconSize = 64;
    static constexpr int kBarIconSize = 20;
    static constexpr int kNarrowMargin = 12;
    static constexpr int kWideMargin = 24;
    static constexpr int kWideActionHeight = 128;

    explicit MeetingListPage(engine::ProviderContainer& container, QWidget* parent = nullptr);
    ~MeetingListPage() override;

    Body body() const { return body_; }
    bool isWideLayout() const { return wide_; }
    QWidget* content() const;
    QToolButton* refreshButton() const { return refresh_; }
    QToolButton* recordingsButton() const { return recordings_; }
    PullToRefresh* pullFrame() const { return pull_; }
    QString lastNotice() const;
    bool isCreatingQuickMeeting() const { return quickCreating_; }

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void render();
    QWidget* buildLoading();
    QWidget* buildError(const QString& error);
    QWidget* buildEmpty(QWidget* parent);
    QWidget* buildMobileList(const MeetingListState& state);
    QWidget* buildPCList(const MeetingListState& state);
    QWidget* buildPCDateHeader(QWidget* parent);
    QWidget* buildPCActionCards(QWidget* parent);
    QWidget* buildActions(QWidget* parent);

    QCoro::Task<void> onRefresh();
    void gotoRecordings();
    QCoro::Task<void> quickMeeting();
    QCoro::Task<void> gotoJoin();
    QCoro::Task<void> gotoCreate();
    QCoro::Task<void> joinMeeting(MeetingModel meeting);
    void shareMeeting(const MeetingModel& meeting);
    void onAddCameraSource(const MeetingModel& meeting);
    void joinFromSubWindow(const QVariant& data);
    void openEmbedded(qint64 meetingId, const QString& title, const QString& code,
                      const std::optional<QString>& password);
    void showNotice(const QString& text);

    engine::ProviderContainer& container_;
    engine::Subscription listSubscription_;
    engine::Subscription textSubscription_;
    Body body_ = Body::loading;
    bool wide_ = false;
    bool refreshedOnce_ = false;
    bool quickCreating_ = false;
    QLabel* title_ = nullptr;
    QToolButton* refresh_ = nullptr;
    QToolButton* recordings_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    PullToRefresh* pull_ = nullptr;
    ChatSnackBar* notice_ = nullptr;
};

}  // namespace app
