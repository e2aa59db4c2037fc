/*
 * Measures microphone loudness on a detached thread that reads short chunks and posts each chunk's
 * peak to the UI thread, where it is stored and signalled. Meter and thread share one small run
 * object, whose flag is how the meter asks the thread to end; nobody waits for the thread. Every
 * start makes a new run, so an old thread that is still blocked in a read cannot be revived by a
 * later start.
 */
#include "features/profile/services/mic_level_meter.h"

#include <QCoreApplication>
#include <QLibrary>
#include <QPointer>
#include <cstdlib>
#include <thread>
#include <vector>

#if __has_include(<pulse/simple.h>)
#include <pulse/simple.h>
#define QUENLO_HAVE_PULSE_SIMPLE 1
#endif

namespace app {

struct MicLevelMeter::Run {
    std::atomic<bool> stop{false};
};

namespace {

#ifdef QUENLO_HAVE_PULSE_SIMPLE
// The three calls the meter needs, from the library opened at run time so that the client runs
// without it.
struct PulseSimple {
    decltype(&::pa_simple_new) open = nullptr;
    decltype(&::pa_simple_read) read = nullptr;
    decltype(&::pa_simple_free) free = nullptr;

    static const PulseSimple* load() {
        // Initialised once, on the first call, and the outcome is kept: after a failed load later
        // calls answer null without trying again.
        static const PulseSimple* api = [] () -> const PulseSimple* {
            static QLibrary lib(QStringLiteral("pulse-simple"), 0);
            if (!lib.load()) return nullptr;
            static PulseSimple p;
            p.open = reinterpret_cast<decltype(p.open)>(lib.resolve("pa_simple_new"));
            p.read = reinterpret_cast<decltype(p.read)>(lib.resolve("pa_simple_read"));
            p.free = reinterpret_cast<decltype(p.free)>(lib.resolve("pa_simple_free"));
            // All three functions or none, so callers need to check only the returned pointer.
            return p.open && p.read && p.free ? &p : nullptr;
        }();
        return api;
    }
};
#endif

}  // namespace

MicLevelMeter::MicLevelMeter(QObject* parent) : QObject(parent) {}

MicLevelMeter::~MicLevelMeter() {
    // The thread is not joined, so destruction does not block. The thread holds its own reference
    // to the run, which keeps the flag valid until it has seen it.
    if (running_) running_->stop = true;
}

double MicLevelMeter::peakLevel(const qint16* samples, int count) {
    int peak = 0;
    // Widened to int before abs, because 32768 does not fit in qint16: a sample of -32768 gives
    // exactly 1.0, one of 16384 gives 0.5, and no samples give 0.
    for (int i = 0; i < count; ++i) peak = std::max(peak, std::abs(int(samples[i])));
    return std::min(1.0, peak / 32768.0);
}

void MicLevelMeter::publish(double level) {
    level_ = level;
    emit levelChanged(level);
}

bool MicLevelMeter::start(const QString& sourceId) {
    // Ends an earlier run first, so at most one run may publish.
    stop();
#ifdef QUENLO_HAVE_PULSE_SIMPLE
    const PulseSimple* api = PulseSimple::load();
    if (!api) return false;
    auto run = std::make_shared<Run>();
    running_ = run;
    QPointer<MicLevelMeter> self(this);
    const QByteArray device = sourceId.toUtf8();
    // The reading blocks, so it runs off the UI thread; it ends soon after stop() is asked.
    std::thread([api, run, self, device] {
        const pa_sample_spec spec{PA_SAMPLE_S16LE, uint32_t(kSampleRate), 1};
        // 16000 * 50 / 1000 = 800 samples, which makes 1600 bytes per read and about 20 levels a
        // second.
        std::vector<qint16> chunk(kSampleRate * kChunkMs / 1000);
        // Small fragments: the server's default would hand over seconds of sound at once.
        pa_buffer_attr attr;
        // The value -1 leaves a field to the server's default; only fragsize is set for recording.
        attr.maxlength = uint32_t(-1);
        attr.tlength = uint32_t(-1);
        attr.prebuf = uint32_t(-1);
        attr.minreq = uint32_t(-1);
        attr.fragsize = uint32_t(chunk.size() * sizeof(qint16));
        int error = 0;
        pa_simple* stream = api->open(nullptr, "Quenlo", PA_STREAM_RECORD,
                                      device.isEmpty() ? nullptr : device.constData(),
                                      "microphone level", &spec, nullptr, &attr, &error);
        // start() does not wait for the opening, so its true means that the thread was launched.
        // If the stream cannot be opened, no level is published.
        if (!stream) return;
        while (!run->stop.load()) {
            if (api->read(stream, chunk.data(), chunk.size() * sizeof(qint16), &error) < 0) break;
            const double level = peakLevel(chunk.data(), int(chunk.size()));
            // Posted through the application object, not the meter, because the meter may be gone;
            // the pointer is tested only on the UI thread.
            QMetaObject::invokeMethod(
                qApp,
                [self, run, level] {
                    // The flag is tested again because this call may still be queued when stop()
                    // runs; otherwise an old level would follow the final 0.
                    if (self && !run->stop.load()) self->publish(level);
                },
                Qt::QueuedConnection);
        }
        api->free(stream);
    }).detach();
    return true;
#else
    Q_UNUSED(sourceId);
    return false;
#endif
}

void MicLevelMeter::stop() {
    if (running_) running_->stop = true;
    running_.reset();
    // Returns listeners to silence, but emits nothing if the level is already 0.
    if (level_ != 0) publish(0);
}

}  // namespace app
