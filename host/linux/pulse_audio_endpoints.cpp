/*
 * Lists audio devices, reads the default and changes it through PulseAudio's callback API, without
 * blocking on the server's replies. A request goes through answerOnce(), which starts a timeout,
 * then PulseConnection::run(), which starts it, queues it until the context is ready, or fails it.
 * A started request is a heap job passed from callback to callback as userdata and ended by
 * finish(). Callbacks run on the main loop's thread under its lock; results return through post()
 * to the object's thread, where the requesters' functions run.
 */
#include "host/linux/pulse_audio_endpoints.h"

#include <pulse/pulseaudio.h>

#include <QMetaObject>
#include <QTimer>
#include <deque>
#include <set>

namespace host {
namespace {
constexpr char kClientName[] = "quenlo";
constexpr char kRenderKind[] = "audiooutput";
constexpr char kCaptureKind[] = "audioinput";
}  // namespace

// One request in flight on the server's thread. Owned by the connection until it finishes.
struct PulseJob {
    virtual ~PulseJob() = default;
    void finish();
    PulseConnection* connection = nullptr;
};

// The main loop, the context and what waits for the context to become ready. Everything here
// is touched with the main loop's lock held (PulseAudio's callbacks hold it too).
struct PulseConnection {
    struct Waiting {
        std::function<void(pa_context*)> start;
        std::function<void()> fail;
    };

    PulseAudioEndpoints* owner = nullptr;
    pa_threaded_mainloop* loop = nullptr;
    pa_context* context = nullptr;
    pa_context_state_t state = PA_CONTEXT_UNCONNECTED;
    std::deque<Waiting> waiting;
    std::set<PulseJob*> jobs;

    void lock() { pa_threaded_mainloop_lock(loop); }
    void unlock() { pa_threaded_mainloop_unlock(loop); }

    // A null context covers both a failed pa_context_new() and the time after the destructor
    // released it.
    bool failed() const { return state == PA_CONTEXT_FAILED || state == PA_CONTEXT_TERMINATED || !context; }

    // Runs |start| once the context is ready, or |fail| when it cannot be.
    void run(std::function<void(pa_context*)> start, std::function<void()> fail) {
        // The lock is needed because the caller is on another thread than the loop. start and fail
        // run with it held, so they should only begin operations or post an answer, not call the
        // requester's code.
        lock();
        if (state == PA_CONTEXT_READY) {
            start(context);
        } else if (failed()) {
            fail();
        } else {
            // Still connecting: onState() empties this queue on success or failure, and the
            // request's own timeout keeps counting meanwhile.
            waiting.push_back({std::move(start), std::move(fail)});
        }
        unlock();
    }

    template <typename F>
    void post(F f) {
        // Queued even when the caller is already on the owner's thread, which is why no answer
        // arrives inside the request call. With owner as the context object, Qt drops the call if
        // owner is destroyed first.
        QMetaObject::invokeMethod(owner, std::move(f), Qt::QueuedConnection);
    }

    template <typename J>
    J* add(J* job) {
        // The set owns the job from here, while PulseAudio holds only the raw pointer; jobs whose
        // callbacks never come are deleted by the destructor.
        job->connection = this;
        jobs.insert(job);
        return job;
    }
    void finish(PulseJob* job) {
        // The job is gone after this, so a callback must return without touching it.
        jobs.erase(job);
        delete job;
    }

    static void onState(pa_context* context, void* userdata) {
        auto* self = static_cast<PulseConnection*>(userdata);
        self->state = pa_context_get_state(context);
        if (self->state == PA_CONTEXT_READY) {
            // Subscribing comes before the queued requests start, so that a device change after
            // their listing is not missed.
            pa_context_set_subscribe_callback(context, &PulseConnection::onEvent, self);
            const auto mask = static_cast<pa_subscription_mask_t>(PA_SUBSCRIPTION_MASK_SINK | PA_SUBSCRIPTION_MASK_SOURCE |
                                                                  PA_SUBSCRIPTION_MASK_SERVER);
            if (pa_operation* op = pa_context_subscribe(context, mask, nullptr, nullptr)) pa_operation_unref(op);
            auto ready = std::move(self->waiting);
            for (auto& w : ready) w.start(context);
        } else if (self->failed()) {
            auto failing = std::move(self->waiting);
            for (auto& w : failing) w.fail();
        }
    }

    // Devices coming and going and the server's defaults changing count; volume, mute and
    // other property changes of a device do not.
    static void onEvent(pa_context*, pa_subscription_event_type_t event, uint32_t, void* userdata) {
        auto* self = static_cast<PulseConnection*>(userdata);
        // One value packs the facility and the type, so each is masked out before comparing. SINK
        // with NEW counts, SINK with CHANGE does not, SERVER with CHANGE does.
        const unsigned facility = event & PA_SUBSCRIPTION_EVENT_FACILITY_MASK;
        const unsigned type = event & PA_SUBSCRIPTION_EVENT_TYPE_MASK;
        const bool device = facility == PA_SUBSCRIPTION_EVENT_SINK || facility == PA_SUBSCRIPTION_EVENT_SOURCE;
        const bool counts = (device && (type == PA_SUBSCRIPTION_EVENT_NEW || type == PA_SUBSCRIPTION_EVENT_REMOVE)) ||
                            (facility == PA_SUBSCRIPTION_EVENT_SERVER && type == PA_SUBSCRIPTION_EVENT_CHANGE);
        if (!counts) return;
        PulseAudioEndpoints* owner = self->owner;
        self->post([owner] { emit owner->endpointsChanged(); });
    }
};

namespace {

// The listing: server defaults, then sinks, then sources.
struct ListJob : PulseJob {
    std::string defaultSink;
    std::string defaultSource;
    std::vector<AudioEndpoint> endpoints;
    std::function<void(std::vector<AudioEndpoint>)> done;

    void fail() {
        done({});
        finish();
    }
};

struct DefaultJob : PulseJob {
    bool capture = false;
    std::function<void(std::string)> done;
};

struct SetDefaultJob : PulseJob {
    std::string id;
    std::string found;
    std::function<void(bool)> done;

    void answer(bool ok) {
        done(ok);
        finish();
    }
};

std::string text(const char* s) { return s ? s : ""; }

// An operation that could not be started finishes its job at once.
bool started(pa_operation* op) {
    // A null operation means no callback will come, so the caller must end the job itself.
    // Otherwise our reference is dropped at once; the operation carries on without it.
    if (!op) return false;
    pa_operation_unref(op);
    return true;
}

// Last step of the listing. eol is 0 for each source, positive at the end and negative on error;
// only the end or an error finishes the job.
void onListSources(pa_context*, const pa_source_info* info, int eol, void* userdata) {
    auto* job = static_cast<ListJob*>(userdata);
    if (eol < 0) return job->fail();
    if (eol == 0) {
        // A sink's monitor appears as a source too; PA_INVALID_INDEX marks a source that monitors
        // no sink.
        if (info->monitor_of_sink == PA_INVALID_INDEX) {
            job->endpoints.push_back({text(info->name), text(info->description), kCaptureKind, false});
        }
        return;
    }
    for (AudioEndpoint& e : job->endpoints) {
        const std::string& def = e.kind == kRenderKind ? job->defaultSink : job->defaultSource;
        // A default the server did not name is stored as empty, and the id check keeps an unnamed
        // device from matching it. If the default source is a monitor, it was filtered out above
        // and no input gets the flag.
        e.isDefault = !e.id.empty() && e.id == def;
    }
    job->done(std::move(job->endpoints));
    job->finish();
}

void onListSinks(pa_context* context, const pa_sink_info* info, int eol, void* userdata) {
    auto* job = static_cast<ListJob*>(userdata);
    if (eol < 0) return job->fail();
    if (eol == 0) {
        job->endpoints.push_back({text(info->name), text(info->description), kRenderKind, false});
        return;
    }
    if (!started(pa_context_get_source_info_list(context, &onListSources, job))) job->fail();
}

void onListServerInfo(pa_context* context, const pa_server_info* info, void* userdata) {
    auto* job = static_cast<ListJob*>(userdata);
    if (!info) return job->fail();
    // info belongs to PulseAudio and is valid only during the callback, hence the copies.
    job->defaultSink = text(info->default_sink_name);
    job->defaultSource = text(info->default_source_name);
    if (!started(pa_context_get_sink_info_list(context, &onListSinks, job))) job->fail();
}

void onDefaultServerInfo(pa_context*, const pa_server_info* info, void* userdata) {
    auto* job = static_cast<DefaultJob*>(userdata);
    job->done(info ? text(job->capture ? info->default_source_name : info->default_sink_name) : std::string());
    job->finish();
}

void onSetDone(pa_context*, int success, void* userdata) {
    static_cast<SetDefaultJob*>(userdata)->answer(success != 0);
}

// A name lookup answers the device (eol 0), then the end (eol 1); or an error (eol -1)
// when there is no device of that name.
void onSourceByName(pa_context* context, const pa_source_info* info, int eol, void* userdata) {
    auto* job = static_cast<SetDefaultJob*>(userdata);
    if (eol == 0) {
        job->found = text(info->name);
        return;
    }
    if (eol < 0 || job->found.empty()) return job->answer(false);
    if (!started(pa_context_set_default_source(context, job->found.c_str(), &onSetDone, job))) job->answer(false);
}

void onSinkByName(pa_context* context, const pa_sink_info* info, int eol, void* userdata) {
    auto* job = static_cast<SetDefaultJob*>(userdata);
    if (eol == 0) {
        job->found = text(info->name);
        return;
    }
    // For the name of a source, this lookup ends with eol -1 and found empty, so the source lookup
    // below takes over: eol 0 fills found, eol 1 requests the change, and onSetDone() answers.
    if (eol > 0 && !job->found.empty()) {
        if (!started(pa_context_set_default_sink(context, job->found.c_str(), &onSetDone, job))) job->answer(false);
        return;
    }
    // No sink of that name: the id may name a source.
    if (!started(pa_context_get_source_info_by_name(context, job->id.c_str(), &onSourceByName, job))) {
        job->answer(false);
    }
}

}  // namespace

void PulseJob::finish() { connection->finish(this); }

PulseAudioEndpoints::PulseAudioEndpoints(QObject* parent)
    : QObject(parent), connection_(std::make_unique<PulseConnection>()) {
    PulseConnection& c = *connection_;
    c.owner = this;
    c.loop = pa_threaded_mainloop_new();
    if (!c.loop) return;
    c.context = pa_context_new(pa_threaded_mainloop_get_api(c.loop), kClientName);
    if (c.context) {
        pa_context_set_state_callback(c.context, &PulseConnection::onState, &c);
        // Never start a server of our own: no server means no devices.
        if (pa_context_connect(c.context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) c.state = PA_CONTEXT_FAILED;
    }
    // The loop's thread starts last, so the set-up above needs no lock.
    pa_threaded_mainloop_start(c.loop);
}

PulseAudioEndpoints::~PulseAudioEndpoints() {
    PulseConnection& c = *connection_;
    if (!c.loop) return;
    c.lock();
    if (c.context) {
        // Cleared first, so disconnecting does not call back into onState().
        pa_context_set_state_callback(c.context, nullptr, nullptr);
        pa_context_set_subscribe_callback(c.context, nullptr, nullptr);
        pa_context_disconnect(c.context);
        pa_context_unref(c.context);
        c.context = nullptr;
    }
    c.unlock();
    // Stopping waits for the loop's thread, which needs the lock to leave, so the lock is released
    // first.
    pa_threaded_mainloop_stop(c.loop);
    pa_threaded_mainloop_free(c.loop);
    // No thread can run callbacks now, so unfinished jobs are deleted directly; their requesters
    // get no answer.
    for (PulseJob* job : c.jobs) delete job;
    c.jobs.clear();
}

template <typename T>
std::function<void(T)> PulseAudioEndpoints::answerOnce(std::function<void(T)> done) {
    struct Once {
        std::function<void(T)> done;
        QPointer<QTimer> timer;
        // Whichever of timeout and server comes first takes done; the later one finds it empty.
        // Both run on the object's thread, so no lock is needed.
        void answer(T value) {
            if (!done) return;
            auto callback = std::move(done);
            done = nullptr;
            // Deferred, because this may be running inside the timer's own timeout signal.
            if (timer) timer->deleteLater();
            callback(std::move(value));
        }
    };
    auto once = std::make_shared<Once>();
    once->done = std::move(done);
    // A child timer: it goes with this object, and so does what it holds.
    auto* timer = new QTimer(this);
    timer->setSingleShot(true);
    connect(timer, &QTimer::timeout, this, [once] { once->answer(T{}); });
    // The 3000 ms start before the request is sent, so time spent waiting for the connection
    // counts too. On timeout a listing gets an empty vector and setDefault() gets false.
    timer->start(kAnswerTimeout);
    once->timer = timer;
    // Called on the server's thread: the answer crosses to this object's thread.
    PulseConnection* connection = connection_.get();
    return [connection, once](T value) {
        connection->post([once, value = std::move(value)]() mutable { once->answer(std::move(value)); });
    };
}

void PulseAudioEndpoints::listEndpoints(std::function<void(std::vector<AudioEndpoint>)> done) {
    auto answer = answerOnce<std::vector<AudioEndpoint>>(std::move(done));
    PulseConnection* c = connection_.get();
    c->run(
        [c, answer](pa_context* context) {
            auto* job = c->add(new ListJob);
            job->done = answer;
            if (!started(pa_context_get_server_info(context, &onListServerInfo, job))) job->fail();
        },
        [answer] { answer({}); });
}

void PulseAudioEndpoints::defaultId(bool capture, std::function<void(std::string)> done) {
    auto answer = answerOnce<std::string>(std::move(done));
    PulseConnection* c = connection_.get();
    c->run(
        [c, answer, capture](pa_context* context) {
            auto* job = c->add(new DefaultJob);
            job->capture = capture;
            job->done = answer;
            if (!started(pa_context_get_server_info(context, &onDefaultServerInfo, job))) {
                job->done({});
                job->finish();
            }
        },
        [answer] { answer({}); });
}

void PulseAudioEndpoints::setDefault(const std::string& id, std::function<void(bool)> done) {
    auto answer = answerOnce<bool>(std::move(done));
    PulseConnection* c = connection_.get();
    c->run(
        [c, answer, id](pa_context* context) {
            auto* job = c->add(new SetDefaultJob);
            job->id = id;
            job->done = answer;
            // Sinks are tried first, so a name shared by both kinds would select the sink.
            if (!started(pa_context_get_sink_info_by_name(context, id.c_str(), &onSinkByName, job))) job->answer(false);
        },
        [answer] { answer(false); });
}

}  // namespace host
