#pragma once

#include <QString>
#include <functional>
#include <memory>

#include "engine/channels/method_channel.h"

namespace host {

// The host's side of "tavrin.screenshot": "captureScreen" writes the primary screen to a 24-bit
// BMP in the user's private runtime folder (0700, the file 0600) and answers its path (the caller
// removes it when done; what a crashed run left goes when the next channel starts);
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
    // Removes the captures left in that folder.
    static void removeStaleCaptures();
    // "tavrin_shot_YYYYMMDD_HHMMSSmmm.bmp" for the current local time.
    static QString captureFileName();

private:
    void handleMethodCall(const engine::MethodCall& call, std::unique_ptr<engine::MethodResult> result);

    engine::MethodChannel channel_;
    std::function<void(bool)> roundCornerCallback_;
};

}  // namespace host
