#pragma once

#include <QCoroTask>
#include <QString>
#include <QWidget>
#include <memory>

class QLabel;
class QPushButton;
class QTimer;
class QVariantAnimation;

namespace app {

class MediaCloseButton;
class MpvPlayer;
class MpvVideoView;
class VideoPlayButton;

// A black full-screen page that plays one video through libmpv: loading, then the picture with a
// play/replay button (a tap toggles playback), or the failure view with a retry button. The
// player is made on first use and freed when the page closes.
class VideoPlayerPage : public QWidget {
    Q_OBJECT
public:
    static constexpr int kIconShownMs = 600;
    static constexpr int kIconFadeMs = 200;
    static constexpr QRgb kErrorColor = 0xFFF56C6C;
    static constexpr int kErrorIconSize = 56;

    // Pushes a player for |url| on the root navigator. |context| is the caller's widget.
    static void push(QWidget* context, const QString& url);

    explicit VideoPlayerPage(QString url, QWidget* parent = nullptr);
    ~VideoPlayerPage() override;

    const QString& url() const { return url_; }
    bool isLoading() const { return loading_; }
    bool hasFailed() const { return failed_; }
    bool isIconShown() const { return iconShown_; }
    // Whether the play/replay button is meant to show (playback completed, or just toggled).
    bool isPlayButtonVisible() const;
    MpvPlayer* player() const { return player_.get(); }

    // Opens the URL (again, for the retry button) with the same player.
    void initPlayer();
    // Pauses while playing; otherwise plays (from the start once playback has completed).
    void togglePlay();

signals:
    void stateChanged();
    void closeRequested();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QCoro::Task<void> openPlayer();
    void applyState();
    void closePage();
    void layoutChildren();

    QString url_;
    std::unique_ptr<MpvPlayer> player_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    MpvVideoView* videoView_ = nullptr;
    QLabel* loadingText_ = nullptr;
    QLabel* failedText_ = nullptr;
    QPushButton* retryButton_ = nullptr;
    VideoPlayButton* playButton_ = nullptr;
    QVariantAnimation* playFade_ = nullptr;
    QTimer* iconTimer_ = nullptr;
    QTimer* spinner_ = nullptr;
    MediaCloseButton* closeButton_ = nullptr;
    int spinnerAngle_ = 0;
    bool loading_ = true;
    bool failed_ = false;
    bool iconShown_ = false;
    quint64 openGeneration_ = 0;
};

}  // namespace app
