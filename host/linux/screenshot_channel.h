#pragma once

#include <QString>
#include <chrono>
#include <functional>
#include <memory>

#include "engine/channels/method_channel.h"

namespace host {

// The host's side of "tavrin.screenshot": "captureScreen" writes the primary screen to a 24-bit
// BMP in the user's private runtime folder (0700, the file 0600) and answers its path (the caller
// removes it when done; what a crashed run left goes when a later channel starts);
// "setRoundCorners" switches the main window's rounded corners through the callback;
// "roundCornersAll" shapes every visible, normal top-level window of this process.
class ScreenshotChannel {
public:
    static constexpr char kChannelName[] = "tavrin.screenshot";

    ScreenshotChannel(engine::BinaryMessenger* messenger, std::function<void(bool)> roundCornerCallback);
    ~ScreenshotChannel();

    ScreenshotChannel(const ScreenshotChannel&) = delete;
    ScreenshotChannel& operator=(const ScreenshotChannel&) = delete;

    // Path of the new file, or an empty string when no file was produced (none is left then).
    static QString capturePrimaryScreen();
    // "tavrin" in the user's runtime folder; empty when there is none.
    static QString captureFolder();
    // A running client reads its capture within moments of taking it; one this old is a crashed
    // run's. A second start builds its channel before it learns another client runs, so it must
    // leave that client's fresh capture alone.
    static constexpr std::chrono::minutes kStaleCaptureAge{10};
    // Removes the captures in that folder at least kStaleCaptureAge old.
    static void removeStaleCaptures();
    // "tavrin_shot_YYYYMMDD_HHMMSSmmm.bmp" for the current local time.
    static QString captureFileName();

private:
    void handleMethodCall(const engine::MethodCall& call, std::unique_ptr<engine::MethodResult> result);

    engine::MethodChannel channel_;
    std::function<void(bool)> roundCornerCallback_;
};

}  // namespace host
