/*
 * Answers the application's calls for a picture of the primary screen and for rounded or square
 * window corners. A capture copies the screen into a memory bitmap, reads it back as pixel rows,
 * and writes headers and rows to a file in the temporary folder. A failing step yields an empty
 * path, which the call handler turns into an error result. The handler holds a raw this, so it is
 * set in the constructor and removed in the destructor.
 */
#include "host/win32/screenshot_channel.h"

#include <cstdio>
#include <vector>

#include "host/win32/bmp_file.h"
#include "host/win32/rounded_region.h"
#include "host/win32/text_conversion.h"

namespace host {
namespace {

constexpr char kCaptureFailed[] = "capture_failed";
constexpr char kCaptureFailedMessage[] = "BitBlt capture failed";
constexpr DWORD kCopyWithLayeredWindows = SRCCOPY | CAPTUREBLT;  // 0x40CC0020
constexpr DWORD kMaxPath = MAX_PATH;                              // wide characters, with the null

// A missing or non-boolean argument counts as true, so a bare call switches the corners on.
bool FlagArgument(const engine::EncodableValue& arguments) {
    const bool* flag = arguments.get_if<bool>();
    return flag ? *flag : true;
}

// The temporary folder's path joined with the capture's name; "" when it does not fit.
std::wstring CaptureFilePath() {
    wchar_t folder[kMaxPath];
    const DWORD length = GetTempPathW(kMaxPath, folder);
    // When the buffer is too small, GetTempPathW returns the size it needs, null included; a
    // length of 260 or more therefore means no folder was delivered.
    if (length == 0 || length >= kMaxPath) return {};
    SYSTEMTIME now;
    GetLocalTime(&now);
    // GetTempPathW ends the folder with a backslash, so none is added.
    std::wstring path = std::wstring(folder, length) + ScreenshotFileName(now);
    // Counts the terminating null: a path of 259 characters passes, one of 260 does not.
    if (path.size() + 1 > kMaxPath) return {};
    return path;
}

// Writes the whole file; a file that could not be written completely is removed.
bool WriteBmpFile(const std::wstring& path, const BITMAPFILEHEADER& file, const BITMAPINFOHEADER& info,
                  const std::vector<BYTE>& pixels) {
    FILE* out = _wfopen(path.c_str(), L"wb");
    if (!out) return false;
    bool ok = std::fwrite(&file, sizeof(file), 1, out) == 1 && std::fwrite(&info, sizeof(info), 1, out) == 1 &&
              std::fwrite(pixels.data(), 1, pixels.size(), out) == pixels.size();
    // Closing flushes the buffered rest, so a full disk may show up only here.
    if (std::fclose(out) != 0) ok = false;
    if (!ok) DeleteFileW(path.c_str());
    return ok;
}

}  // namespace

ScreenshotChannel::ScreenshotChannel(engine::BinaryMessenger* messenger, std::function<void(bool)> roundCornerCallback)
    : channel_(messenger, kChannelName), roundCornerCallback_(std::move(roundCornerCallback)) {
    channel_.setMethodCallHandler([this](const engine::MethodCall& call, std::unique_ptr<engine::MethodResult> result) {
        HandleMethodCall(call, std::move(result));
    });
}

// Drops the lambda that holds this, which would otherwise point to a destroyed channel.
ScreenshotChannel::~ScreenshotChannel() { channel_.setMethodCallHandler({}); }

void ScreenshotChannel::HandleMethodCall(const engine::MethodCall& call, std::unique_ptr<engine::MethodResult> result) {
    if (call.method == "captureScreen") {
        const std::string path = CapturePrimaryScreen();
        if (path.empty()) return result->error(kCaptureFailed, kCaptureFailedMessage);
        result->success(path);
    } else if (call.method == "setRoundCorners") {
        const bool flag = FlagArgument(call.arguments);
        if (roundCornerCallback_) roundCornerCallback_(flag);
        // Answers with the flag as used, including a defaulted true, and does so even without a
        // callback.
        result->success(flag);
    } else if (call.method == "roundCornersAll") {
        const bool flag = FlagArgument(call.arguments);
        EnumWindows(&ScreenshotChannel::ApplyRoundCornersToWindow, flag ? 1 : 0);
        result->success(flag);
    } else {
        result->notImplemented();
    }
}

std::string ScreenshotChannel::CapturePrimaryScreen() {
    const int width = GetSystemMetrics(SM_CXSCREEN);
    const int height = GetSystemMetrics(SM_CYSCREEN);
    if (width <= 0 || height <= 0) return {};

    HDC screen = GetDC(nullptr);
    if (!screen) return {};
    HDC memory = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
    // Shared by the exits below. The screen context is borrowed and has to be released; the memory
    // context was created here and has to be deleted.
    auto release = [&] {
        if (bitmap) DeleteObject(bitmap);
        if (memory) DeleteDC(memory);
        ReleaseDC(nullptr, screen);
    };
    if (!memory || !bitmap) {
        release();
        return {};
    }

    HGDIOBJ previous = SelectObject(memory, bitmap);
    if (!BitBlt(memory, 0, 0, width, height, screen, 0, 0, kCopyWithLayeredWindows)) {
        SelectObject(memory, previous);
        release();
        return {};
    }

    const BITMAPFILEHEADER fileHeader = BmpFileHeader(width, height);
    BITMAPINFOHEADER infoHeader = BmpInfoHeader(width, height);
    // Sized by the stride, not the bare width, because bitmap rows are padded to a multiple of
    // four bytes.
    std::vector<BYTE> pixels(static_cast<size_t>(BmpStride(width)) * static_cast<size_t>(height), 0);

    // GetDIBits requires a bitmap that is not selected into a device context, so the previous one
    // goes back first.
    SelectObject(memory, previous);
    // A copy, since GetDIBits may write to the header it is given; the file gets the header as it
    // was built.
    BITMAPINFO readFormat{};
    readFormat.bmiHeader = infoHeader;
    const int rows = GetDIBits(memory, bitmap, 0, static_cast<UINT>(height), pixels.data(), &readFormat, DIB_RGB_COLORS);
    // Fewer rows than asked for count as failure, so no partly filled picture is written.
    if (rows != height) {
        release();
        return {};
    }

    const std::wstring path = CaptureFilePath();
    const bool written = !path.empty() && WriteBmpFile(path, fileHeader, infoHeader, pixels);
    release();
    return written ? WideStringToUtf8(path) : std::string();
}

BOOL CALLBACK ScreenshotChannel::ApplyRoundCornersToWindow(HWND window, LPARAM flag) {
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    if (process != GetCurrentProcessId() || !IsWindowVisible(window) || IsIconic(window) || IsZoomed(window) ||
        (GetWindowLongW(window, GWL_STYLE) & WS_CHILD)) {
        // Skipped windows also return TRUE, because FALSE would end the enumeration.
        return TRUE;
    }
    if (flag) {
        SetRoundedRegion(window);
    } else {
        ClearRegion(window);
    }
    return TRUE;
}

}  // namespace host
