/*
 * Serves three method calls from the application: take a screenshot to a file, and round the
 * corners of one window or of many. captureScreen runs start to finish inside the handler: grab,
 * encode, make the folder, write, answer the path. A step that reports failure gives an empty
 * path, which becomes one error answer. Constructing a channel also clears old captures from the
 * same folder.
 */
#include "host/linux/screenshot_channel.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPixmap>
#include <QFile>
#include <QScreen>
#include <QStandardPaths>

#include <cstdlib>
#include <stdexcept>

#include "engine/storage/private_files.h"
#include "host/linux/bmp_encoder.h"
#include "host/linux/round_corners.h"

namespace host {
namespace {

constexpr char kCaptureFailed[] = "capture_failed";
constexpr char kCaptureFailedMessage[] = "BitBlt capture failed";
// Must keep matching captureFileName(), or old captures would no longer be found and removed.
constexpr auto kCapturePattern = "tavrin_shot_*.bmp";

bool flagArgument(const engine::EncodableValue& arguments) {
    // A missing or non-boolean argument counts as true.
    const bool* flag = arguments.get_if<bool>();
    return flag ? *flag : true;
}

}  // namespace

ScreenshotChannel::ScreenshotChannel(engine::BinaryMessenger* messenger, std::function<void(bool)> roundCornerCallback)
    : channel_(messenger, kChannelName), roundCornerCallback_(std::move(roundCornerCallback)) {
    removeStaleCaptures();
    channel_.setMethodCallHandler([this](const engine::MethodCall& call, std::unique_ptr<engine::MethodResult> result) {
        handleMethodCall(call, std::move(result));
    });
}

// The handler captures this, so it is taken off before the members go.
ScreenshotChannel::~ScreenshotChannel() { channel_.setMethodCallHandler({}); }

void ScreenshotChannel::handleMethodCall(const engine::MethodCall& call, std::unique_ptr<engine::MethodResult> result) {
    if (call.method == "captureScreen") {
        const QString path = capturePrimaryScreen();
        if (path.isEmpty()) return result->error(kCaptureFailed, kCaptureFailedMessage);
        result->success(path.toStdString());
    } else if (call.method == "setRoundCorners") {
        const bool flag = flagArgument(call.arguments);
        // The answer below is the flag used, given even when no callback is set.
        if (roundCornerCallback_) roundCornerCallback_(flag);
        result->success(flag);
    } else if (call.method == "roundCornersAll") {
        const bool flag = flagArgument(call.arguments);
        applyRoundedRegionToTopLevelWindows(flag);
        result->success(flag);
    } else {
        result->notImplemented();
    }
}

QString ScreenshotChannel::captureFileName() {
    // Local time down to the millisecond at fixed width: 09:05:07.042 becomes 090507042, so names
    // sort by local time.
    return QStringLiteral("tavrin_shot_%1.bmp")
        .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd_HHmmsszzz")));
}

QString ScreenshotChannel::captureFolder() {
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    // Without a runtime folder the result stays empty, rather than becoming a folder at the file
    // system's root.
    return runtime.isEmpty() ? QString() : runtime + QStringLiteral("/tavrin");
}

void ScreenshotChannel::removeStaleCaptures() {
    const QString folder = captureFolder();
    if (folder.isEmpty() || !QFileInfo(folder).isDir()) return;
    const QDir dir(folder);
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (const QFileInfo& file : dir.entryInfoList({QLatin1String(kCapturePattern)}, QDir::Files | QDir::System)) {
        // Either way round: a clock set back must not make a live capture look old.
        const qint64 age = std::abs(file.lastModified().secsTo(now));
        // Ten minutes are 600 seconds: a file written 599 seconds ago stays, one written 600
        // seconds ago goes.
        if (age >= std::chrono::duration_cast<std::chrono::seconds>(kStaleCaptureAge).count())
            QFile::remove(file.filePath());
    }
}

QString ScreenshotChannel::capturePrimaryScreen() {
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return {};
    // The whole primary screen, from its top-left corner, in physical pixels.
    const QPixmap pixmap = screen->grabWindow(0);
    if (pixmap.isNull() || pixmap.width() <= 0 || pixmap.height() <= 0) return {};
    // Grabbing and encoding come before any file work, so a failure there leaves nothing on disk.
    const QByteArray bmp = encodeBmp24(pixmap.toImage());
    if (bmp.isEmpty()) return {};

    // The whole screen is private: a folder of the user's own, a new file only the user may read.
    const QString folder = captureFolder();
    if (!engine::private_files::makeFolder(folder)) return {};
    const QString path = QDir(folder).filePath(captureFileName());
    // A failed write that throws becomes the empty path here, which the handler turns into an
    // error answer.
    try {
        engine::private_files::writeNewFile(path, bmp);
    } catch (const std::exception&) {
        return {};
    }
    return path;
}

}  // namespace host
