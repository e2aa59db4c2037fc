#pragma once

#include <QCoroTask>
#include <QImage>
#include <QList>
#include <QObject>
#include <QPair>
#include <QSize>
#include <QString>
#include <QStringList>
#include <chrono>
#include <memory>

struct mpv_handle;
struct mpv_render_context;

namespace app {

struct MpvApi;
class MpvCallbackBridge;

// One audio output as libmpv lists it: its name ("auto" for the automatic choice) and a
// human-readable description.
struct MpvAudioDevice {
    QString name;
    QString description;
    friend bool operator==(const MpvAudioDevice&, const MpvAudioDevice&) = default;
};

// One libmpv player drawn with the software renderer. It never reads mpv's own configuration,
// scripts or web-video helpers, and opens only http, https and local files, or, when made with a
// list of network schemes, only addresses of those schemes, and then libmpv's demuxer may not
// reach any other protocol either (a playlist cannot point at a local file). Events arrive on the
// UI thread.
class MpvPlayer : public QObject {
    Q_OBJECT
public:
    // Longest wait for a video to start before it counts as failed.
    static constexpr std::chrono::seconds kOpenTimeout{30};

    MpvPlayer(QObject* parent = nullptr);
    // Opens only URLs with a host of these schemes (lower case, such as "https", "rtsp").
    explicit MpvPlayer(QStringList allowedSchemes, QObject* parent = nullptr);
    ~MpvPlayer() override;

    // The schemes of a player that plays addresses other people control (chat videos,
    // recordings): the web only, so that neither the address nor a playlist behind it reaches a
    // local file or another protocol.
    static QStringList webSchemes();

    // The options every player is created with, in order.
    static QList<QPair<QString, QString>> options();
    // The options of a player restricted to |schemes|: the above, then the protocols libmpv's
    // stream and demuxer layers may open.
    static QList<QPair<QString, QString>> options(const QStringList& schemes);
    // The ffmpeg protocols that reading those schemes needs, comma-separated.
    static QString protocolWhitelist(const QStringList& schemes);
    // Whether |url| may be played: http(s) URLs with a host, file URLs and absolute local paths.
    // Addresses are read the tolerant way, so a blank or a "|" in a web address does not refuse it.
    static bool isAllowedSource(const QString& url);
    // Whether |url| is a URL with a host of one of |schemes|.
    static bool isAllowedSource(const QString& url, const QStringList& schemes);
    // What libmpv is given for an allowed |url|: web addresses percent-encoded, anything else as
    // written (trimmed).
    static QString playedForm(const QString& url);
    QStringList allowedSchemes() const { return schemes_; }

    enum class OpenOutcome {
        opened,
        // The address is not allowed, libmpv is missing, the file cannot be played, or it did not
        // start in time.
        failed,
        // A later open() took over, or the player went away, before this one finished.
        cancelled,
    };
    // Opens |url| and starts playing. Every wait of it ends when the player is destroyed. May be
    // called again (retry).
    QCoro::Task<OpenOutcome> load(QString url);
    // load(), true only when the file opened.
    QCoro::Task<bool> open(QString url);

    // Starts the core without opening anything; false when libmpv is missing.
    QCoro::Task<bool> prepare();
    // The audio outputs libmpv lists now (empty until the core reported them).
    const QList<MpvAudioDevice>& audioDevices() const { return audioDevices_; }
    // Plays sound on the output named |name| from now on; false when libmpv refused it.
    QCoro::Task<bool> setAudioDevice(QString name);
    // Ends the current file.
    void stop();

    bool isPlaying() const { return opened_ && !paused_ && !completed_; }
    bool isCompleted() const { return completed_; }
    bool isOpened() const { return opened_; }
    void play();
    void pause();
    void seekToStart();
    // Sound off or on; kept for a core not started yet, which then starts with it.
    void setMuted(bool muted);
    bool isMuted() const { return muted_; }

    // The current picture scaled to fit |size| (device pixels); null before the first frame.
    QImage renderFrame(QSize size);
    // The picture's own size, or empty before it is known.
    QSize videoSize() const { return videoSize_; }

signals:
    void frameReady();
    void playingChanged(bool playing);
    void completedChanged(bool completed);
    void openFinished(quint64 generation, bool ok);
    void audioDevicesChanged(const QList<MpvAudioDevice>& devices);
    void mutedChanged(bool muted);

private:
    friend class MpvCallbackBridge;
    QCoro::Task<bool> ensureCreated();
    void drainEvents();
    void setFlag(const char* name, bool value);
    void finishOpen(bool ok);

    QStringList schemes_;  // empty: web and local files
    std::shared_ptr<const MpvApi> api_;
    mpv_handle* handle_ = nullptr;
    mpv_render_context* render_ = nullptr;
    MpvCallbackBridge* bridge_ = nullptr;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    quint64 generation_ = 0;
    bool opening_ = false;
    bool opened_ = false;
    bool paused_ = false;
    bool completed_ = false;
    bool muted_ = false;
    QSize videoSize_;
    QList<MpvAudioDevice> audioDevices_;
};

// Carries libmpv's callbacks (from its threads) to the player on the UI thread; outlives the
// player until the native handle is gone.
class MpvCallbackBridge : public QObject {
    Q_OBJECT
public:
    explicit MpvCallbackBridge(MpvPlayer* player) : player_(player) {}
    static void onWakeup(void* bridge);
    static void onRenderUpdate(void* bridge);
    void detach() { player_ = nullptr; }

private:
    MpvPlayer* player_;  // UI thread only
};

}  // namespace app
