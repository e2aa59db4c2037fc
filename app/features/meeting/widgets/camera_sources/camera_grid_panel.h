#pragma once

#include <QCoroTask>
#include <QList>
#include <QMap>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include "engine/state/subscription.h"
#include "features/meeting/models/camera_play_item.h"
#include "features/meeting/models/meeting_room_params.h"

class QLabel;
class QAbstractButton;
class QScrollArea;

namespace engine {
class ProviderContainer;
}
namespace engine::media {
class MediaRoom;
}

namespace app {

class CameraTile;
class ChatSnackBar;
class MonitorSourcePool;

// What the room page gives the panel when it opens it.
struct CameraGridPanelConfig {
    qint64 meetingId = 0;
    std::function<void()> onClose{};
    std::shared_ptr<engine::media::MediaRoom> room{};  // as at opening; not followed afterwards
    qint64 myUserId = 0;
    MeetingRoomParams params{};
    QString meetingTitle{};  // empty while the room has no meeting record
};

// The meeting's camera sources, each live in a tile of a grid (or one enlarged), with the toggle
// that enables or stops a source for the meeting, a reload and the way to add this computer's
// capture devices. It watches the room for the enabled set and the media room's changes.
class CameraGridPanel : public QWidget {
    Q_OBJECT
public:
    static constexpr QRgb kAccent = 0xFF2F6BFF;
    static constexpr QRgb kAlert = 0xFFF56C6C;
    static constexpr QRgb kGrey = 0xFF999999;
    static constexpr QRgb kDivider = 0xFFE5E7EB;
    static constexpr int kTopBarHeight = 48;
    static constexpr int kTitleSize = 15;
    static constexpr int kGridMargin = 8;
    static constexpr int kTileGap = 6;
    static constexpr int kMessagePadding = 32;
    static constexpr int kMessageIconSize = 56;
    static constexpr int kMessageGap = 16;
    static constexpr int kMessageTextSize = 14;
    static constexpr int kSnackMs = 4000;

    using ListLoader = std::function<QCoro::Task<QList<CameraPlayItem>>(qint64 meetingId)>;
    // Opens the registration of this computer's capture devices for a meeting and completes when
    // that dialog closes; |onSaved| runs when it saved.
    using AddSourceHook = std::function<QCoro::Task<void>(QWidget* context, qint64 meetingId,
                                                          QString meetingTitle,
                                                          std::function<void()> onSaved)>;
    static void setAddSourceHandler(AddSourceHook hook);

    // |loader| defaults to CameraApi::getCameraPlayList of |container|; |pool| to the process's.
    CameraGridPanel(engine::ProviderContainer& container, CameraGridPanelConfig config,
                    QWidget* parent = nullptr, ListLoader loader = {},
                    MonitorSourcePool* pool = nullptr);
    ~CameraGridPanel() override;

    // 1 column for one source, 2 for two to four, 3 for more.
    static int columnsFor(int sources);

    QCoro::Task<void> load();

    // What the panel shows, for tests.
    enum class View { loading, error, empty, grid, spotlight };
    View view() const;
    const QList<CameraPlayItem>& sources() const { return sources_; }
    const std::optional<QString>& errorText() const { return errorText_; }
    std::optional<qint64> spotlight() const;
    // The tiles on screen: the grid's, or the one enlarged.
    QList<CameraTile*> tiles() const;
    CameraTile* tile(qint64 channelId) const;
    QAbstractButton* refreshButton() const { return refresh_; }
    QAbstractButton* closeButton() const { return close_; }
    QAbstractButton* messageButton() const { return messageButton_; }
    QLabel* messageText() const { return messageText_; }
    ChatSnackBar* snackBar() const { return snack_; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void render();
    void syncTiles();
    void syncTilesOnce();
    void layoutGrid();
    CameraTile* makeTile(const CameraPlayItem& item, bool spotlight);
    QCoro::Task<void> addMonitorSource();
    QCoro::Task<void> toggleCamera(CameraPlayItem item, bool isActive);
    void setSpotlight(std::optional<CameraPlayItem> item);
    QList<qint64> enabledSet() const;
    int roomVersion() const;

    engine::ProviderContainer& container_;
    const CameraGridPanelConfig config_;
    ListLoader loader_;
    MonitorSourcePool* pool_;
    engine::Subscription watch_;

    QList<CameraPlayItem> sources_;
    bool loading_ = true;
    std::optional<QString> errorText_;
    std::optional<CameraPlayItem> spotlight_;

    QAbstractButton* refresh_ = nullptr;
    QAbstractButton* close_ = nullptr;
    QWidget* loadingView_ = nullptr;
    QWidget* messageView_ = nullptr;
    QWidget* messageIcon_ = nullptr;
    QLabel* messageText_ = nullptr;
    QAbstractButton* messageButton_ = nullptr;
    QScrollArea* gridScroll_ = nullptr;
    QWidget* gridContent_ = nullptr;
    QWidget* spotlightView_ = nullptr;
    QMap<qint64, CameraTile*> gridTiles_;  // keyed "cam-" + channel id
    CameraTile* spotlightTile_ = nullptr;   // keyed "spot-" + channel id
    ChatSnackBar* snack_ = nullptr;
    bool syncing_ = false;
    bool resyncPending_ = false;
};

}  // namespace app
