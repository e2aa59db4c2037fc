/*
 * Lists PulseAudio's sources and sinks, and signals when devices come or go. The listing drives a
 * private main loop on the calling thread, so its callbacks run there too and share ListState
 * without a lock. The watcher uses a threaded main loop instead; events from that thread are
 * posted to the UI thread, where they start the same debounce timer as changes under /dev. When
 * the timer ends, changed() is emitted.
 */
#include "engine/media/livekit/pulse_audio_devices.h"

#include "engine/media/livekit/ui_dispatch.h"

#include <pulse/pulseaudio.h>

#include <QFileSystemWatcher>
#include <QPointer>
#include <chrono>

namespace engine::media {

namespace {

constexpr auto kListTimeout = std::chrono::seconds(1);
constexpr int kDebounceMs = 300;

struct ListState {
    QList<MediaDevice> devices;
    // One for the source list and one for the sink list; zero means that both have ended.
    int pending = 2;
    bool failed = false;
};

}  // namespace

QList<MediaDevice> listPulseAudioDevices() {
    pa_mainloop* loop = pa_mainloop_new();
    if (!loop) return {};
    pa_context* context = pa_context_new(pa_mainloop_get_api(loop), "quenlo-devices");
    ListState state;
    bool started = false;
    // NOAUTOSPAWN keeps the client library from launching a server just to answer this.
    if (context && pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0) {
        const auto deadline = std::chrono::steady_clock::now() + kListTimeout;
        while (std::chrono::steady_clock::now() < deadline) {
            if (pa_mainloop_iterate(loop, 0, nullptr) < 0) break;
            const pa_context_state_t s = pa_context_get_state(context);
            if (s == PA_CONTEXT_FAILED || s == PA_CONTEXT_TERMINATED) break;
            // Requests can go out only once the context is ready; started keeps later passes from
            // sending them again.
            if (s == PA_CONTEXT_READY && !started) {
                started = true;
                // The unref gives up only this handle: the request goes on and calls back during
                // later iterations.
                pa_operation_unref(pa_context_get_source_info_list(
                    context,
                    [](pa_context*, const pa_source_info* info, int eol, void* data) {
                        auto* st = static_cast<ListState*>(data);
                        // eol is nonzero on the closing call, after the last entry or on an error,
                        // and info holds no entry then.
                        if (eol) {
                            --st->pending;
                            return;
                        }
                        if (info->monitor_of_sink != PA_INVALID_INDEX) return;
                        st->devices.append({QString::fromUtf8(info->name), QString::fromUtf8(info->description),
                                            MediaDeviceKind::AudioInput});
                    },
                    &state));
                pa_operation_unref(pa_context_get_sink_info_list(
                    context,
                    [](pa_context*, const pa_sink_info* info, int eol, void* data) {
                        auto* st = static_cast<ListState*>(data);
                        if (eol) {
                            --st->pending;
                            return;
                        }
                        st->devices.append({QString::fromUtf8(info->name), QString::fromUtf8(info->description),
                                            MediaDeviceKind::AudioOutput});
                    },
                    &state));
            }
            // Checked before the blocking iteration, which would otherwise wait for events with
            // nothing left to come.
            if (started && state.pending <= 0) break;
            pa_mainloop_iterate(loop, 1, nullptr);
        }
    }
    if (context) {
        pa_context_disconnect(context);
        pa_context_unref(context);
    }
    pa_mainloop_free(loop);
    // A half-read list is dropped: with the sources complete but not the sinks, pending is 1, and
    // the caller gets an empty list rather than one that seems to lack speakers.
    if (state.pending > 0) return {};
    return state.devices;
}

struct DeviceChangeWatcher::Pulse {
    pa_threaded_mainloop* loop = nullptr;
    bool running = false;
    pa_context* context = nullptr;
    QPointer<DeviceChangeWatcher> owner;
};

DeviceChangeWatcher::DeviceChangeWatcher(QObject* parent) : QObject(parent) {
    debounce_.setSingleShot(true);
    // Each start() begins the 300 ms anew, so events at 0, 100 and 250 ms give one changed() at
    // 550 ms.
    debounce_.setInterval(kDebounceMs);
    connect(&debounce_, &QTimer::timeout, this, &DeviceChangeWatcher::changed);

    auto* cameras = new QFileSystemWatcher(this);
    cameras->addPath(QStringLiteral("/dev"));
    connect(cameras, &QFileSystemWatcher::directoryChanged, &debounce_, qOverload<>(&QTimer::start));

    pulse_ = new Pulse;
    pulse_->owner = this;
    pulse_->loop = pa_threaded_mainloop_new();
    // Without a PulseAudio loop the watcher still reports changes under /dev.
    if (!pulse_->loop) return;
    pulse_->context = pa_context_new(pa_threaded_mainloop_get_api(pulse_->loop), "quenlo-device-watch");
    pa_context_set_state_callback(
        pulse_->context,
        [](pa_context* c, void* data) {
            if (pa_context_get_state(c) != PA_CONTEXT_READY) return;
            pa_context_set_subscribe_callback(
                c,
                [](pa_context*, pa_subscription_event_type_t type, uint32_t, void* d) {
                    // type packs the kind of object and what happened to it. New and removed
                    // sources and sinks pass; CHANGE, sent for things such as volume, does not
                    // alter the list of devices.
                    const auto facility = type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK;
                    const auto kind = type & PA_SUBSCRIPTION_EVENT_TYPE_MASK;
                    if ((facility != PA_SUBSCRIPTION_EVENT_SOURCE && facility != PA_SUBSCRIPTION_EVENT_SINK) ||
                        kind == PA_SUBSCRIPTION_EVENT_CHANGE)
                        return;
                    auto* p = static_cast<Pulse*>(d);
                    // On PulseAudio's thread: the timer is started on the UI thread.
                    QPointer<DeviceChangeWatcher> owner = p->owner;
                    if (owner) postTo(owner.data(), [owner] {
                            if (owner) owner->debounce_.start();
                        });
                },
                data);
            pa_operation* op = pa_context_subscribe(
                c, static_cast<pa_subscription_mask_t>(PA_SUBSCRIPTION_MASK_SOURCE | PA_SUBSCRIPTION_MASK_SINK), nullptr,
                nullptr);
            if (op) pa_operation_unref(op);
        },
        pulse_);
    // The thread starts after the callback and the connection are set up, so this code needs no
    // main loop lock.
    if (pa_context_connect(pulse_->context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0 ||
        pa_threaded_mainloop_start(pulse_->loop) < 0) {
        pa_context_unref(pulse_->context);
        pulse_->context = nullptr;
        return;
    }
    pulse_->running = true;
}

DeviceChangeWatcher::~DeviceChangeWatcher() {
    if (!pulse_) return;
    if (pulse_->loop) {
        // Stopping joins PulseAudio's thread, so no callback runs there while the context is
        // released and then pulse_, which the callbacks get as their data.
        if (pulse_->running) pa_threaded_mainloop_stop(pulse_->loop);
        if (pulse_->context) {
            pa_context_disconnect(pulse_->context);
            pa_context_unref(pulse_->context);
        }
        pa_threaded_mainloop_free(pulse_->loop);
    }
    delete pulse_;
}

}  // namespace engine::media
