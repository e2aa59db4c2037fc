/*
 * Plays media through libmpv and gives the picture out as software-rendered images. The core is
 * created on a worker thread the first time it is needed, while its callbacks arrive on foreign
 * threads and are queued through a bridge object to the player's thread, where the events are
 * drained into the player's state and signals. Opening is a coroutine that waits on that state,
 * with a generation number to tell overlapping opens apart. As the player may be destroyed during
 * any wait, coroutines hold a shared alive flag and check it before touching members again.
 */
#include "shared/widgets/mpv_player.h"

#include <QCoroFuture>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QHash>
#include <QUrl>
#include <QtConcurrent>
#include <cstring>

#include "engine/async/next_signal.h"
#include "shared/widgets/mpv_api.h"

namespace app {

namespace {

constexpr auto kPauseProperty = "pause";
constexpr auto kEofProperty = "eof-reached";
constexpr auto kWidthProperty = "width";
constexpr auto kHeightProperty = "height";
// Tags given to observeProperty and handed back with each change, by which drainEvents() tells the
// properties apart. They must stay distinct.
constexpr uint64_t kPauseReply = 1;
constexpr uint64_t kEofReply = 2;
constexpr uint64_t kWidthReply = 3;
constexpr uint64_t kHeightReply = 4;
constexpr uint64_t kAudioDevicesReply = 5;
constexpr auto kAudioDevicesProperty = "audio-device-list";
constexpr auto kAudioDeviceProperty = "audio-device";
constexpr auto kMuteProperty = "mute";

QString nodeString(const mpv_node& node) {
    return node.format == MPV_FORMAT_STRING && node.u.string ? QString::fromUtf8(node.u.string)
                                                             : QString();
}

// The "audio-device-list" node: an array of maps with "name" and "description".
QList<MpvAudioDevice> readAudioDevices(const mpv_node& list) {
    // The texts are copied out because the node belongs to mpv and is gone after the next
    // waitEvent. An unexpected shape gives an empty list, an odd entry is skipped, and unknown
    // keys are ignored.
    QList<MpvAudioDevice> out;
    if (list.format != MPV_FORMAT_NODE_ARRAY || !list.u.list) return out;
    for (int i = 0; i < list.u.list->num; ++i) {
        const mpv_node& entry = list.u.list->values[i];
        if (entry.format != MPV_FORMAT_NODE_MAP || !entry.u.list) continue;
        MpvAudioDevice device;
        for (int k = 0; k < entry.u.list->num; ++k) {
            const char* key = entry.u.list->keys[k];
            if (!key) continue;
            if (std::strcmp(key, "name") == 0) device.name = nodeString(entry.u.list->values[k]);
            else if (std::strcmp(key, "description") == 0)
                device.description = nodeString(entry.u.list->values[k]);
        }
        out.append(device);
    }
    return out;
}

bool isBuiltInHelperOption(const QString& name) {
    static const QStringList kHelpers = {
        QStringLiteral("load-stats-overlay"), QStringLiteral("load-osd-console"),
        QStringLiteral("load-console"), QStringLiteral("load-auto-profiles"),
        QStringLiteral("load-select")};
    return kHelpers.contains(name);
}

struct Created {
    mpv_handle* handle = nullptr;
    mpv_render_context* render = nullptr;
};

// Runs on a worker: creating and initialising the core may take a while.
Created createNative(std::shared_ptr<const MpvApi> api, QList<QPair<QString, QString>> options) {
    // Returned empty on every failure, with the handle already destroyed; on success the caller
    // owns both handles and must pass them to destroyNative().
    Created created;
    mpv_handle* handle = api->create();
    if (!handle) return created;
    // Set before initialize(), since options such as config are read while the core starts.
    for (const auto& [name, value] : options) {
        const int result =
            api->setOptionString(handle, name.toUtf8().constData(), value.toUtf8().constData());
        // Each libmpv version has its own set of built-in helpers: one it does not know of is not
        // there to turn off.
        if (result == MPV_ERROR_OPTION_NOT_FOUND && isBuiltInHelperOption(name)) continue;
        // Any other refused option fails the creation, so a core never runs with a part of the
        // restrictions missing.
        if (result < 0) {
            api->terminateDestroy(handle);
            return created;
        }
    }
    if (api->initialize(handle) < 0) {
        api->terminateDestroy(handle);
        return created;
    }
    char swApi[] = MPV_RENDER_API_TYPE_SW;
    mpv_render_param params[] = {{MPV_RENDER_PARAM_API_TYPE, swApi},
                                 {MPV_RENDER_PARAM_INVALID, nullptr}};
    mpv_render_context* render = nullptr;
    if (api->renderContextCreate(&render, handle, params) < 0) {
        api->terminateDestroy(handle);
        return created;
    }
    created.handle = handle;
    created.render = render;
    return created;
}

void destroyNative(std::shared_ptr<const MpvApi> api, Created created, MpvCallbackBridge* bridge) {
    // libmpv requires the render context to be freed before its core is terminated.
    if (created.render) api->renderContextFree(created.render);
    if (created.handle) api->terminateDestroy(created.handle);
    // No callback can come any more.
    if (bridge) bridge->deleteLater();
}

// Callers test this before parsing an address, as a Windows path like "C:/clip.mp4" would
// otherwise read as a URL with the scheme "c".
bool isAbsoluteLocalPath(const QString& url) {
    if (url.startsWith(QLatin1Char('/'))) return true;
#if defined(Q_OS_WIN)
    // "C:\..." or "C:/..."
    return url.size() > 2 && url.at(0).isLetter() && url.at(1) == QLatin1Char(':') &&
           (url.at(2) == QLatin1Char('\\') || url.at(2) == QLatin1Char('/'));
#else
    return false;
#endif
}

// Tolerant, as libmpv itself is: a blank or a "|" in a web address is taken as written.
QUrl parsedAddress(const QString& text) {
    return QUrl(text, QUrl::TolerantMode);
}

bool isWebScheme(const QString& scheme) {
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

}  // namespace

// mpv calls this on a thread of its own and forbids calls into its API from here, so the work is
// queued to the bridge's thread. player_ is tested when the queued call runs, not when it is
// posted, because the player may go in between.
void MpvCallbackBridge::onWakeup(void* bridge) {
    auto* self = static_cast<MpvCallbackBridge*>(bridge);
    QMetaObject::invokeMethod(
        self, [self] {
            if (self->player_) self->player_->drainEvents();
        },
        Qt::QueuedConnection);
}

// Follows the same route as onWakeup(); the frame itself is drawn later, when renderFrame() is
// called.
void MpvCallbackBridge::onRenderUpdate(void* bridge) {
    auto* self = static_cast<MpvCallbackBridge*>(bridge);
    QMetaObject::invokeMethod(
        self, [self] {
            if (self->player_) emit self->player_->frameReady();
        },
        Qt::QueuedConnection);
}

MpvPlayer::MpvPlayer(QObject* parent) : QObject(parent) {}

// A non-empty list changes two things: load() accepts these schemes alone, without local paths,
// and the core is created with a protocol whitelist to match.
MpvPlayer::MpvPlayer(QStringList allowedSchemes, QObject* parent)
    : QObject(parent), schemes_(std::move(allowedSchemes)) {
    for (QString& scheme : schemes_) scheme = scheme.toLower();
}

MpvPlayer::~MpvPlayer() {
    *alive_ = false;
    // Lets a waiting open() finish; it sees that the player is gone.
    if (opening_) emit openFinished(generation_, false);
    // Calls already queued by the callbacks can still run after this destructor, and removing the
    // callbacks below does not take them back.
    if (bridge_) bridge_->detach();
    if (handle_ && api_) {
        // The callbacks go first, so that no new call is queued while the worker takes the core
        // down. The worker holds its own reference to api_ and also disposes of the bridge.
        api_->setWakeupCallback(handle_, nullptr, nullptr);
        if (render_) api_->renderContextSetUpdateCallback(render_, nullptr, nullptr);
        // Stopping the core waits for its threads: not on the UI thread.
        (void)QtConcurrent::run(&destroyNative, api_, Created{handle_, render_}, bridge_);
    } else if (bridge_) {
        // No core ever used the bridge here, so no worker is needed to delete it.
        bridge_->deleteLater();
    }
}

QStringList MpvPlayer::webSchemes() {
    return {QStringLiteral("http"), QStringLiteral("https")};
}

QList<QPair<QString, QString>> MpvPlayer::options() {
    return {
        // Nothing from the user's mpv folder, no Lua/JS scripts, no youtube-dl/yt-dlp helper.
        {QStringLiteral("config"), QStringLiteral("no")},
        {QStringLiteral("load-scripts"), QStringLiteral("no")},
        {QStringLiteral("ytdl"), QStringLiteral("no")},
        {QStringLiteral("osc"), QStringLiteral("no")},
        // Nor the built-in Lua helpers a player without mpv's own screen has no use for.
        {QStringLiteral("load-stats-overlay"), QStringLiteral("no")},
        {QStringLiteral("load-osd-console"), QStringLiteral("no")},
        {QStringLiteral("load-console"), QStringLiteral("no")},
        {QStringLiteral("load-auto-profiles"), QStringLiteral("no")},
        {QStringLiteral("load-select"), QStringLiteral("no")},
        {QStringLiteral("input-default-bindings"), QStringLiteral("no")},
        {QStringLiteral("input-vo-keyboard"), QStringLiteral("no")},
        {QStringLiteral("terminal"), QStringLiteral("no")},
        // Playlists inside a file may not point elsewhere.
        {QStringLiteral("load-unsafe-playlists"), QStringLiteral("no")},
        {QStringLiteral("vo"), QStringLiteral("libmpv")},
        // The last frame stays on screen at the end, and the end is reported.
        {QStringLiteral("keep-open"), QStringLiteral("yes")},
        {QStringLiteral("idle"), QStringLiteral("yes")},
    };
}

QString MpvPlayer::protocolWhitelist(const QStringList& schemes) {
    // What ffmpeg opens underneath each scheme: the transport, TLS, RTP over UDP, and "crypto"
    // for encrypted HLS segments, whose inner open is held to the same list.
    static const QHash<QString, QStringList> kProtocols = {
        {QStringLiteral("http"), {"http", "tcp", "crypto"}},
        {QStringLiteral("https"), {"https", "tls", "tcp", "crypto"}},
        {QStringLiteral("rtsp"), {"rtsp", "rtp", "udp", "tcp"}},
        {QStringLiteral("rtsps"), {"rtsps", "rtp", "srtp", "udp", "tcp", "tls"}},
        {QStringLiteral("srt"), {"srt"}},
    };
    // Joined without repeats in order of first need: "https" then "http" gives
    // "https,tls,tcp,crypto,http". A scheme outside the table stands for itself only.
    QStringList protocols;
    for (const QString& scheme : schemes) {
        const QStringList needed = kProtocols.value(scheme.toLower(), {scheme.toLower()});
        for (const QString& protocol : needed)
            if (!protocols.contains(protocol)) protocols.append(protocol);
    }
    return protocols.join(QLatin1Char(','));
}

QList<QPair<QString, QString>> MpvPlayer::options(const QStringList& schemes) {
    QList<QPair<QString, QString>> opts = options();
    // Without schemes the whitelist is left at mpv's own defaults.
    if (schemes.isEmpty()) return opts;
    // Brackets keep the commas inside one value of mpv's key/value list.
    const QString whitelist =
        QStringLiteral("protocol_whitelist=[%1]").arg(protocolWhitelist(schemes));
    // Set on both layers: the stream layer opens the address itself, and the demuxer opens what a
    // playlist in it refers to. For "http" each gets protocol_whitelist=[http,tcp,crypto].
    opts.append({QStringLiteral("stream-lavf-o"), whitelist});
    opts.append({QStringLiteral("demuxer-lavf-o"), whitelist});
    return opts;
}

bool MpvPlayer::isAllowedSource(const QString& url, const QStringList& schemes) {
    const QString text = url.trimmed();
    if (text.isEmpty()) return false;
    const QUrl parsed = parsedAddress(text);
    if (!parsed.isValid() || parsed.host().isEmpty()) return false;
    return schemes.contains(parsed.scheme().toLower(), Qt::CaseInsensitive);
}

// The rule for a player without a scheme list: an absolute local path, a web address with a host,
// or a file URL that names a local path. Relative paths and other schemes are refused.
bool MpvPlayer::isAllowedSource(const QString& url) {
    const QString text = url.trimmed();
    if (text.isEmpty()) return false;
    if (isAbsoluteLocalPath(text)) return true;
    const QUrl parsed = parsedAddress(text);
    if (!parsed.isValid()) return false;
    const QString scheme = parsed.scheme().toLower();
    if (isWebScheme(scheme)) return !parsed.host().isEmpty();
    if (scheme == QLatin1String("file")) return parsed.isLocalFile() && !parsed.toLocalFile().isEmpty();
    return false;
}

QString MpvPlayer::playedForm(const QString& url) {
    const QString text = url.trimmed();
    // Returned unencoded, as a "%20" in a path would name a different file.
    if (isAbsoluteLocalPath(text)) return text;
    const QUrl parsed = parsedAddress(text);
    // The request line then never carries a raw blank, and the scheme is in lower case.
    if (parsed.isValid() && isWebScheme(parsed.scheme().toLower()) && !parsed.host().isEmpty())
        return parsed.toString(QUrl::FullyEncoded);
    return text;
}

QCoro::Task<bool> MpvPlayer::ensureCreated() {
    if (handle_) co_return true;
    // The coroutine's own copy outlives the player, so it can be read after each wait when "this"
    // may be gone.
    const std::shared_ptr<bool> alive = alive_;
    std::shared_ptr<const MpvApi> api = co_await QtConcurrent::run(&MpvApi::load);
    if (!*alive) co_return false;
    if (!api) co_return false;
    // Reads a member, hence after the alive check; the worker then gets its own copy.
    const QList<QPair<QString, QString>> opts = options(schemes_);
    const Created created = co_await QtConcurrent::run(&createNative, api, opts);
    // Two calls can both find handle_ null and each start a core. The first to return keeps its
    // own, and the second destroys its spare and reports success through the one in place.
    if (!*alive || handle_) {
        // Gone (or created meanwhile by another call) while the core started: drop this one.
        (void)QtConcurrent::run(&destroyNative, api, created, nullptr);
        // alive is tested first, so handle_ is not read from a destroyed player.
        co_return *alive && handle_;
    }
    if (!created.handle) co_return false;
    api_ = api;
    handle_ = created.handle;
    render_ = created.render;
    bridge_ = new MpvCallbackBridge(this);
    // Observing also makes mpv report each property's current value, so the initial state reaches
    // drainEvents() by the same path as later changes.
    api_->observeProperty(handle_, kPauseReply, kPauseProperty, MPV_FORMAT_FLAG);
    api_->observeProperty(handle_, kEofReply, kEofProperty, MPV_FORMAT_FLAG);
    api_->observeProperty(handle_, kWidthReply, kWidthProperty, MPV_FORMAT_INT64);
    api_->observeProperty(handle_, kHeightReply, kHeightProperty, MPV_FORMAT_INT64);
    api_->observeProperty(handle_, kAudioDevicesReply, kAudioDevicesProperty, MPV_FORMAT_NODE);
    // Before any file is loaded, so that a muted player never sounds.
    if (muted_) setFlag(kMuteProperty, true);
    // Installed once handle_, render_ and bridge_ are all set, since the queued calls use them.
    api_->setWakeupCallback(handle_, &MpvCallbackBridge::onWakeup, bridge_);
    api_->renderContextSetUpdateCallback(render_, &MpvCallbackBridge::onRenderUpdate, bridge_);
    co_return true;
}

QCoro::Task<bool> MpvPlayer::open(QString url) {
    // A failed open and one replaced by a newer open both come out as false; load() tells them
    // apart.
    co_return co_await load(std::move(url)) == OpenOutcome::opened;
}

QCoro::Task<MpvPlayer::OpenOutcome> MpvPlayer::load(QString url) {
    const std::shared_ptr<bool> alive = alive_;
    // Checked before the core is created, so a refused address costs nothing and leaves the
    // current file playing.
    if (schemes_.isEmpty() ? !isAllowedSource(url) : !isAllowedSource(url, schemes_))
        co_return OpenOutcome::failed;
    const bool created = co_await ensureCreated();
    if (!*alive) co_return OpenOutcome::cancelled;
    if (!created) co_return OpenOutcome::failed;

    // Each open takes its own number. If open 1 is waiting when open 2 arrives, 2 emits
    // openFinished for 1; the first then wakes, finds 2 in generation_ and returns cancelled.
    const quint64 generation = ++generation_;
    // Wakes the open this one replaces.
    if (opening_) emit openFinished(generation - 1, false);
    opening_ = true;
    // Until the new file has loaded, this also makes renderFrame() return nothing rather than a
    // frame of the old one.
    opened_ = false;
    completed_ = false;
    // The pause flag outlives a file change in mpv, so a file opened after a pause would otherwise
    // start paused.
    setFlag(kPauseProperty, false);
    const QByteArray target = playedForm(url).toUtf8();
    // mpv expects a null-terminated list. target is a named variable because the pointer must stay
    // valid through the call.
    const char* args[] = {"loadfile", target.constData(), "replace", nullptr};
    if (api_->command(handle_, args) < 0) {
        opening_ = false;
        co_return OpenOutcome::failed;
    }
    // One deadline for the whole loop, so that waking early does not start the allowed time
    // afresh.
    const QDeadlineTimer deadline(kOpenTimeout);
    while (true) {
        // The player's own state decides, so that a finish between two waits is not missed.
        if (generation_ != generation) co_return OpenOutcome::cancelled;
        // With the generation unchanged, opening_ goes false through finishOpen(), which sets
        // opened_ along with it.
        if (!opening_) co_return opened_ ? OpenOutcome::opened : OpenOutcome::failed;
        const qint64 left = deadline.remainingTime();
        if (left <= 0) {
            // Timed out: stop trying so that a late success does not start playing unseen.
            opening_ = false;
            const char* stop[] = {"stop", nullptr};
            api_->command(handle_, stop);
            co_return OpenOutcome::failed;
        }
        // Waking proves nothing by itself: the signal may concern another open, or the time may
        // have run out. The loop goes back to the checks above to find out.
        co_await engine::nextSignal(this, &MpvPlayer::openFinished,
                                    std::chrono::milliseconds(left));
        // The destructor clears the flag before it emits the signal, so a wait ended by it stops
        // here without touching a member.
        if (!*alive) co_return OpenOutcome::cancelled;
    }
}

void MpvPlayer::finishOpen(bool ok) {
    // Ignores a result nobody waits for, such as a file that loads after the timeout.
    if (!opening_) return;
    // The state is written before the signal because a waiting load() may resume inside the emit
    // and read it.
    opening_ = false;
    opened_ = ok;
    emit openFinished(generation_, ok);
}

void MpvPlayer::drainEvents() {
    if (!handle_) return;
    // mpv may merge several wakeups into one, so each call empties the queue. The timeout of 0
    // keeps waitEvent from blocking the thread.
    while (true) {
        mpv_event* event = api_->waitEvent(handle_, 0);
        if (!event || event->event_id == MPV_EVENT_NONE) break;
        switch (event->event_id) {
        case MPV_EVENT_FILE_LOADED:
            finishOpen(true);
            break;
        case MPV_EVENT_END_FILE: {
            const auto* end = static_cast<const mpv_event_end_file*>(event->data);
            // Loading with "replace" ends the old file too, with another reason; treating that as
            // a failure would fail the open that has just begun.
            if (end && end->reason == MPV_END_FILE_REASON_ERROR) finishOpen(false);
            break;
        }
        case MPV_EVENT_PROPERTY_CHANGE: {
            const auto* change = static_cast<const mpv_event_property*>(event->data);
            // No data means that the property is unavailable at the moment, for instance between
            // files; the last known value is kept.
            if (!change || !change->data) break;
            if (event->reply_userdata == kAudioDevicesReply && change->format == MPV_FORMAT_NODE) {
                audioDevices_ = readAudioDevices(*static_cast<const mpv_node*>(change->data));
                emit audioDevicesChanged(audioDevices_);
                break;
            }
            // Playing is derived from other state, so it is compared before and after the change
            // and playingChanged is emitted only on a real difference.
            const bool wasPlaying = isPlaying();
            if (event->reply_userdata == kPauseReply && change->format == MPV_FORMAT_FLAG) {
                // mpv writes a flag as an int, so reading it through a bool pointer would be
                // wrong.
                paused_ = *static_cast<const int*>(change->data) != 0;
            } else if (event->reply_userdata == kEofReply && change->format == MPV_FORMAT_FLAG) {
                const bool completed = *static_cast<const int*>(change->data) != 0;
                if (completed != completed_) {
                    completed_ = completed;
                    emit completedChanged(completed_);
                }
            } else if (event->reply_userdata == kWidthReply && change->format == MPV_FORMAT_INT64) {
                // Width and height come as separate events, so for a moment the size may mix old
                // and new values.
                videoSize_.setWidth(int(*static_cast<const int64_t*>(change->data)));
            } else if (event->reply_userdata == kHeightReply && change->format == MPV_FORMAT_INT64) {
                videoSize_.setHeight(int(*static_cast<const int64_t*>(change->data)));
            }
            if (wasPlaying != isPlaying()) emit playingChanged(isPlaying());
            break;
        }
        case MPV_EVENT_SHUTDOWN:
            // Ends a waiting open at once instead of leaving it to the timeout.
            finishOpen(false);
            break;
        default:
            break;
        }
    }
}

void MpvPlayer::setFlag(const char* name, bool value) {
    // Without a core the value is dropped. setMuted() can still be called this early because
    // muted_ is applied in ensureCreated().
    if (!handle_) return;
    int flag = value ? 1 : 0;
    api_->setProperty(handle_, name, MPV_FORMAT_FLAG, &flag);
}

QCoro::Task<bool> MpvPlayer::prepare() {
    // Starts the core without a file, which also brings in the list of audio devices.
    co_return co_await ensureCreated();
}

QCoro::Task<bool> MpvPlayer::setAudioDevice(QString name) {
    const std::shared_ptr<bool> alive = alive_;
    const bool created = co_await ensureCreated();
    if (!*alive || !created) co_return false;
    QByteArray value = name.toUtf8();
    // For a string mpv takes the address of a char pointer, hence the extra variable; value owns
    // the bytes until the call returns. A negative result means that mpv refused the name.
    char* text = value.data();
    co_return api_->setProperty(handle_, kAudioDeviceProperty, MPV_FORMAT_STRING, &text) >= 0;
}

void MpvPlayer::stop() {
    if (!handle_) return;
    const char* args[] = {"stop", nullptr};
    api_->command(handle_, args);
}

void MpvPlayer::play() {
    setFlag(kPauseProperty, false);
}

void MpvPlayer::pause() {
    setFlag(kPauseProperty, true);
}

void MpvPlayer::setMuted(bool muted) {
    if (muted == muted_) return;
    // Stored even without a core, and the signal is emitted either way, so listeners follow the
    // wish and not mpv's reply.
    muted_ = muted;
    setFlag(kMuteProperty, muted_);
    emit mutedChanged(muted_);
}

void MpvPlayer::seekToStart() {
    if (!handle_) return;
    // "absolute" makes 0 a position from the start; the default would be relative to the current
    // one.
    const char* args[] = {"seek", "0", "absolute", nullptr};
    api_->command(handle_, args);
}

QImage MpvPlayer::renderFrame(QSize size) {
    // videoSize_ is empty for a file without video and until both dimensions have been reported.
    if (!render_ || !opened_ || size.isEmpty() || videoSize_.isEmpty()) return {};
    (void)api_->renderContextUpdate(render_);
    // mpv draws the picture letterboxed inside the target; ask for the fitted size only.
    const QSize fitted = videoSize_.scaled(size, Qt::KeepAspectRatio);
    // A 1920x1080 video in a 400x400 target is fitted to 400x225, but an extreme shape can round
    // to nothing: 1000x1 in 10x10 gives a height of 0.
    if (fitted.isEmpty()) return {};
    // Has the same byte order as "rgb0" below: red, green, blue and one unused byte. The two must
    // be changed together, or the colours would be swapped.
    QImage frame(fitted, QImage::Format_RGBX8888);
    int swSize[2] = {fitted.width(), fitted.height()};
    char format[] = "rgb0";
    // Taken from the image rather than computed as width times 4, since mpv must step by the rows
    // QImage really allocated. It is passed by address and has to be a size_t.
    size_t stride = size_t(frame.bytesPerLine());
    mpv_render_param params[] = {{MPV_RENDER_PARAM_SW_SIZE, swSize},
                                 {MPV_RENDER_PARAM_SW_FORMAT, format},
                                 {MPV_RENDER_PARAM_SW_STRIDE, &stride},
                                 {MPV_RENDER_PARAM_SW_POINTER, frame.bits()},
                                 {MPV_RENDER_PARAM_INVALID, nullptr}};
    if (api_->renderContextRender(render_, params) < 0) return {};
    return frame;
}

}  // namespace app
