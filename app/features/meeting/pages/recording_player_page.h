#pragma once

#include <QCoroTask>
#include <QStringList>
#include <QWidget>
#include <memory>
#include <optional>

#include "features/meeting/models/recording_model.h"

class QLabel;
class QStackedWidget;
class QToolButton;
class QPushButton;

namespace engine {
class ProviderContainer;
}

namespace app {

class ElidedLabel;
class MpvPlayer;
class MpvVideoView;

// Plays one cloud recording: fetched afresh, then its HLS playlist (else its file) in a libmpv
// player, with its duration, size and start time below. The page owns its one player.
class RecordingPlayerPage : public QWidget {
    Q_OBJECT
public:
    static constexpr QRgb kErrorColor = 0xFFF56C6C;
    static constexpr int kErrorIconSize = 56;

    RecordingPlayerPage(engine::ProviderContainer& container, qint64 recordingId,
                        QWidget* parent = nullptr);
    ~RecordingPlayerPage() override;

    qint64 recordingId() const { return recordingId_; }
    const std::optional<RecordingModel>& detail() const { return detail_; }
    bool isLoading() const { return loading_; }
    bool isInitializing() const { return initializing_; }
    const std::optional<QString>& error() const { return error_; }
    MpvPlayer* player() const { return player_.get(); }
    MpvVideoView* videoView() const { return videoView_; }
    // The address the player was last asked to open.
    const QString& playedUrl() const { return playedUrl_; }
    // Which body shows: "loading", "error", "video", "opening" or "notPlayable".
    QString bodyState() const;
    QString titleText() const;
    QToolButton* backButton() const { return back_; }
    QToolButton* refreshButton() const { return refresh_; }
    QPushButton* retryButton() const { return retry_; }
    QWidget* bottomBar() const { return bottomBar_; }
    QLabel* sizeText() const { return sizeText_; }
    QLabel* timeText() const { return timeText_; }

    // Only web addresses are played, and the player opens nothing else (a recording never comes
    // from a local file).
    static QStringList playedSchemes();
    static bool isPlayableAddress(const QString& url);

    QCoro::Task<void> loadDetail();

private:
    QCoro::Task<void> initPlayer(QString url);
    // Pauses and drops the player, so that nothing of it is heard behind the next view.
    void releasePlayer();
    void render();
    void close();

    engine::ProviderContainer& container_;
    const qint64 recordingId_;
    std::optional<RecordingModel> detail_;
    bool loading_ = true;
    std::optional<QString> error_;
    std::unique_ptr<MpvPlayer> player_;
    MpvVideoView* videoView_ = nullptr;
    bool initializing_ = false;
    // Closed: the page is on its way out and opens nothing more.
    bool disposed_ = false;
    QString playedUrl_;
    int loadGeneration_ = 0;

    ElidedLabel* title_ = nullptr;
    QToolButton* back_ = nullptr;
    QToolButton* refresh_ = nullptr;
    QStackedWidget* body_ = nullptr;
    QWidget* loadingView_ = nullptr;
    QWidget* openingView_ = nullptr;
    QWidget* errorView_ = nullptr;
    QLabel* errorText_ = nullptr;
    QPushButton* retry_ = nullptr;
    QWidget* videoHost_ = nullptr;
    QWidget* bottomBar_ = nullptr;
    QLabel* sizeText_ = nullptr;
    QLabel* timeText_ = nullptr;
};

}  // namespace app
