#include "host/linux/screenshot_channel.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPixmap>
#include <QSaveFile>
#include <QScreen>

#include "host/linux/bmp_encoder.h"
#include "host/linux/round_corners.h"

namespace host {
namespace {

constexpr char kCaptureFailed[] = "capture_failed";
constexpr char kCaptureFailedMessage[] = "BitBlt capture failed";

bool flagArgument(const engine::EncodableValue& arguments) {
    const bool* flag = arguments.get_if<bool>();
    return flag ? *flag : true;
}

}  // namespace

ScreenshotChannel::ScreenshotChannel(engine::BinaryMessenger* messenger, std::function<void(bool)> roundCornerCallback)
    : channel_(messenger, kChannelName), roundCornerCallback_(std::move(roundCornerCallback)) {
    channel_.setMethodCallHandler([this](const engine::MethodCall& call, std::unique_ptr<engine::MethodResult> result) {
        handleMethodCall(call, std::move(result));
    });
}

ScreenshotChannel::~ScreenshotChannel() { channel_.setMethodCallHandler({}); }

void ScreenshotChannel::handleMethodCall(const engine::MethodCall& call, std::unique_ptr<engine::MethodResult> result) {
    if (call.method == "captureScreen") {
        const QString path = capturePrimaryScreen();
        if (path.isEmpty()) return result->error(kCaptureFailed, kCaptureFailedMessage);
        result->success(path.toStdString());
    } else if (call.method == "setRoundCorners") {
        const bool flag = flagArgument(call.arguments);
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
    return QStringLiteral("tavrin_shot_%1.bmp")
        .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd_HHmmsszzz")));
}

QString ScreenshotChannel::capturePrimaryScreen() {
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return {};
    // The whole primary screen, from its top-left corner, in physical pixels.
    const QPixmap pixmap = screen->grabWindow(0);
    if (pixmap.isNull() || pixmap.width() <= 0 || pixmap.height() <= 0) return {};
    const QByteArray bmp = encodeBmp24(pixmap.toImage());
    if (bmp.isEmpty()) return {};

    // Qt gives no temporary folder when the configured one does not exist.
    const QString folder = QDir::tempPath();
    if (folder.isEmpty() || !QFileInfo(folder).isDir()) return {};
    const QString path = QDir(folder).filePath(captureFileName());
    // Written beside the target and renamed at the end: a failed write leaves no file.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return {};
    if (file.write(bmp) != bmp.size()) {
        file.cancelWriting();
        file.commit();
        return {};
    }
    if (!file.commit()) return {};
    return path;
}

}  // namespace host
