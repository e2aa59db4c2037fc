/*
 * Runs one region capture as a coroutine: it hides the main window, asks the host for a bitmap of
 * the screen, decodes it off the calling thread, and shows it full-screen in an overlay pushed on
 * the router. The overlay's finished signal pops that page, and the popped value becomes the
 * result. capture() records each change in a CaptureRun as it makes it, and startRegionCapture()
 * uses that record to undo them after success, cancellation or an exception. A process-wide flag
 * keeps two runs from overlapping.
 */
#include "core/screenshot/region_capture.h"

#include <QCoroFuture>
#include <QDebug>
#include <QFile>
#include <QFuture>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QPointer>
#include <QPromise>
#include <QRect>
#include <QScreen>
#include <QThreadPool>
#include <memory>
#include <stdexcept>

#include "core/navigation/root_navigator.h"
#include "core/screenshot/region_capture_overlay.h"
#include "core/window/immersive_mode.h"
#include "core/window/window_geometry_saver.h"
#include "engine/async/async_method_channel.h"
#include "engine/async/sleep.h"
#include "engine/core/engine.h"
#include "engine/router/navigator_key.h"
#include "engine/router/router.h"
#include "engine/window/window_control.h"

namespace app {
namespace {

constexpr auto kScreenshotChannel = "tavrin.screenshot";

bool gRunning = false;

// The first frame of the bitmap at |path|, read and decoded on a pool thread.
QFuture<QImage> decodeInBackground(QString path) {
    // QPromise can be moved but not copied, so a shared pointer lets the pool's callable hold it
    // until the result is delivered.
    auto promise = std::make_shared<QPromise<QImage>>();
    QFuture<QImage> future = promise->future();
    promise->start();
    QThreadPool::globalInstance()->start([promise, path = std::move(path)] {
        QImageReader reader(path);
        // A file that cannot be read or decoded gives a null image, which is still delivered;
        // capture() checks for it and throws.
        promise->addResult(reader.read());
        promise->finish();
    });
    return future;
}

// What one run changed, so that the clean-up undoes exactly that.
struct CaptureRun {
    RegionCaptureHost host;
    // Empty until capture() has read the bounds, so a run that fails earlier moves nothing.
    std::optional<QRect> previousBounds;
    QString bitmapPath;
    bool saverPaused = false;
    bool cornersOff = false;

    void restoreWindow() const {
        engine::WindowControl* window = host.window;
        if (!window) return;
        if (previousBounds) window->setBounds(*previousBounds);
        // A run that ended before the overlay stage left the window hidden; one that got further
        // has already shown it.
        if (!window->isVisible()) window->show();
        window->focus();
    }

    void cleanUp() const {
        if (cornersOff && host.messenger) {
            // Not awaited: the answer is of no interest and the result must not wait for it.
            engine::AsyncMethodChannel channel(host.messenger, kScreenshotChannel);
            channel.invoke("setRoundCorners", engine::EncodableValue(true));
        }
        ImmersiveMode::set(false);
        // startRegionCapture() calls restoreWindow() first, so the saver resumes after the old
        // bounds were set again, not while the full-screen ones are in force.
        if (saverPaused && host.geometrySaver) host.geometrySaver->resume();
        if (!bitmapPath.isEmpty() && QFile::exists(bitmapPath) && !QFile::remove(bitmapPath))
            qWarning().noquote() << "[Screenshot] could not delete" << bitmapPath;
    }
};

// Clears the flag in its destructor, so each way out of the coroutine ends the run, a thrown
// exception included.
struct RunningFlag {
    RunningFlag() { gRunning = true; }
    ~RunningFlag() { gRunning = false; }
};

// |run| lives in the awaiting caller's frame and is filled step by step. After an exception the
// caller still sees which changes were made up to that point.
QCoro::Task<std::optional<QByteArray>> capture(CaptureRun& run) {
    engine::WindowControl* window = run.host.window;
    if (!window || !run.host.messenger) throw std::runtime_error("no main window to capture from");
    // The window can be destroyed while the coroutine is suspended, so the guard is checked again
    // after the later waits, before the window is used.
    const QPointer<engine::WindowControl> guard(window);
    run.previousBounds = window->bounds();
    if (run.host.geometrySaver) {
        // Paused before the window is hidden or resized, so the temporary state is not remembered
        // as the user's geometry.
        run.host.geometrySaver->pause();
        run.saverPaused = true;
    }
    window->hide();
    co_await engine::sleepFor(run.host.hideDelay);

    engine::AsyncMethodChannel channel(run.host.messenger, kScreenshotChannel);
    // Named values, not temporaries, inside co_await (GCC 12).
    std::string captureMethod = "captureScreen";
    const engine::MethodResponse shot = co_await channel.invoke(std::move(captureMethod));
    if (shot.isError()) throw std::runtime_error("the host could not capture: " + shot.error().code);
    // An error reply has thrown above. A reply without a non-empty string path ends the run
    // quietly with none, and the caller shows the window again.
    const std::string* path = shot.isSuccess() ? shot.value().get_if<std::string>() : nullptr;
    if (!path || path->empty()) co_return std::nullopt;
    run.bitmapPath = QString::fromStdString(*path);

    QFuture<QImage> decoding = decodeInBackground(run.bitmapPath);
    QImage picture = co_await decoding;
    if (picture.isNull()) throw std::runtime_error("the captured bitmap cannot be decoded");
    if (!guard) throw std::runtime_error("the main window went away");

    std::string cornersMethod = "setRoundCorners";
    engine::EncodableValue cornersOff(false);
    const engine::MethodResponse corners =
        co_await channel.invoke(std::move(cornersMethod), std::move(cornersOff));
    if (!corners.isSuccess()) throw std::runtime_error("the host did not take the corner switch");
    // Set only once the host has agreed, so the clean-up switches the corners back on just when
    // this run switched them off.
    run.cornersOff = true;
    if (!guard) throw std::runtime_error("the main window went away");

    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) throw std::runtime_error("no primary display");
    window->setBounds(QRect(QPoint(0, 0), screen->size()));
    window->show();

    engine::Router* router = run.host.navigator ? run.host.navigator->router() : nullptr;
    if (!router || !router->widget()) co_return std::nullopt;

    ImmersiveMode::set(true);
    auto* overlay = new RegionCaptureOverlay(std::move(picture));
    const QPointer<engine::Router> routerGuard(router);
    // Popping the page completes the pushPage() task awaited below. A cancelled selection pops an
    // invalid QVariant, a confirmed one a QByteArray.
    QObject::connect(overlay, &RegionCaptureOverlay::finished, router,
                     [routerGuard](std::optional<QByteArray> png) {
                         if (routerGuard) routerGuard->pop(png ? QVariant(*png) : QVariant());
                     });
    QCoro::Task<QVariant> shown = router->pushPage(overlay, engine::Transition::none());
    const QVariant popped = co_await std::move(shown);
    // The type tells a confirmed selection from any other way the page was popped.
    if (popped.typeId() != QMetaType::QByteArray) co_return std::nullopt;
    co_return popped.toByteArray();
}

}  // namespace

RegionCaptureHost RegionCaptureHost::forMainWindow() {
    RegionCaptureHost host;
    // Without a primary engine the messenger and window stay null, and capture() then throws
    // before changing anything.
    if (engine::Engine* main = engine::Engine::primary()) {
        host.messenger = main->appMessenger();
        host.window = main->plugin<engine::WindowControl>(engine::WindowControl::kPluginName);
    }
    host.navigator = &rootNavigatorKey;
    host.geometrySaver = &WindowGeometrySaver::instance();
    return host;
}

bool isRegionCaptureRunning() { return gRunning; }

QCoro::Task<std::optional<QByteArray>> startRegionCapture() {
    RegionCaptureHost host = RegionCaptureHost::forMainWindow();
    std::optional<QByteArray> png = co_await startRegionCapture(host);
    co_return png;
}

QCoro::Task<std::optional<QByteArray>> startRegionCapture(RegionCaptureHost host) {
    // A second selection over the first one's full-screen window would capture the overlay.
    if (gRunning) co_return std::nullopt;
    // Nothing suspends between the check above and this line, so a second call on the same thread
    // cannot slip in between.
    RunningFlag running;
    CaptureRun run;
    run.host = host;
    std::optional<QByteArray> result;
    try {
        result = co_await capture(run);
    } catch (const std::exception& e) {
        qWarning().noquote() << "[Screenshot] capture failed:" << e.what();
        result.reset();
    }
    // Reached after success and after a caught failure alike, since the exception has been turned
    // into an empty result.
    run.restoreWindow();
    run.cleanUp();
    co_return result;
}

}  // namespace app
