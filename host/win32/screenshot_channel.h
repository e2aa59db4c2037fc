#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <string>

#include "engine/channels/binary_messenger.h"
#include "engine/channels/method_channel.h"

namespace host {

// The host's side of "tavrin.screenshot": "captureScreen" writes the primary screen to a BMP
// file in the temporary folder and answers its path; "setRoundCorners" switches the main
// window's rounded corners through the callback; "roundCornersAll" shapes every visible,
// normal top-level window of the process.
class ScreenshotChannel {
public:
    static constexpr char kChannelName[] = "tavrin.screenshot";

    ScreenshotChannel(engine::BinaryMessenger* messenger, std::function<void(bool)> roundCornerCallback);
    ~ScreenshotChannel();

    ScreenshotChannel(const ScreenshotChannel&) = delete;
    ScreenshotChannel& operator=(const ScreenshotChannel&) = delete;

    // UTF-8 path of the new file, or "" when no file was produced (none is left behind then).
    static std::string CapturePrimaryScreen();
    static BOOL CALLBACK ApplyRoundCornersToWindow(HWND window, LPARAM flag);

private:
    void HandleMethodCall(const engine::MethodCall& call, std::unique_ptr<engine::MethodResult> result);

    engine::MethodChannel channel_;
    std::function<void(bool)> roundCornerCallback_;
};

}  // namespace host
