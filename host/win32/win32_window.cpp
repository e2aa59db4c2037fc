/*
 * Ties a native window to a C++ object. Create() hands the object's pointer to the system,
 * WindowProc() stores it in the window's user data on WM_NCCREATE, and later messages reach the
 * virtual HandleMessage() until Destroy() or WM_DESTROY clears that slot. The window class is
 * shared: Create() registers it when needed, and it is unregistered once the count of live objects
 * is zero.
 */
#include "host/win32/win32_window.h"

#include "host/win32/dpi_scaling.h"
#include "host/win32/embedding/engine_embedding.h"
#include "host/win32/rounded_region.h"
#include "host/win32/title_bar_theme.h"

namespace host {
namespace {

// Counts Win32Window objects, not native windows: an object whose window was closed still keeps
// the class registered for another Create().
int gLiveWindows = 0;

// Registers the window class on first use and unregisters it when the last window object goes.
class WindowClassRegistrar {
public:
    static WindowClassRegistrar& instance() {
        static WindowClassRegistrar registrar;
        return registrar;
    }

    void Register() {
        if (registered_) return;
        WNDCLASSW windowClass{};
        windowClass.style = CS_HREDRAW | CS_VREDRAW;
        windowClass.lpfnWndProc = &Win32Window::WindowProc;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.hIcon = LoadIconW(windowClass.hInstance, MAKEINTRESOURCEW(Win32Window::kIconResource));
        windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        windowClass.lpszClassName = Win32Window::kWindowClassName;
        RegisterClassW(&windowClass);
        registered_ = true;
    }

    void Unregister() {
        UnregisterClassW(Win32Window::kWindowClassName, GetModuleHandleW(nullptr));
        registered_ = false;
    }

private:
    bool registered_ = false;
};

// Scales the non-client area with the DPI where the system offers it.
void EnableNonClientDpiScalingIfPresent(HWND window) {
    HMODULE user32 = LoadLibraryW(L"User32.dll");
    if (!user32) return;
    using EnableFn = BOOL(WINAPI*)(HWND);
    // Looked up by name so that the program still starts where user32 lacks the function; a direct
    // import would stop it from loading.
    if (auto fn = reinterpret_cast<EnableFn>(
            reinterpret_cast<void*>(GetProcAddress(user32, "EnableNonClientDpiScaling")))) {
        fn(window);
    }
    FreeLibrary(user32);
}

}  // namespace

Win32Window::Win32Window() { ++gLiveWindows; }

Win32Window::~Win32Window() {
    // Counted down first, so that the last object's Destroy() sees zero and unregisters the class.
    // OnDestroying() called from here runs this class's empty version, as the derived part is
    // already gone.
    --gLiveWindows;
    Destroy();
}

bool Win32Window::Create(const std::wstring& title, POINT origin, SIZE size) {
    Destroy();
    WindowClassRegistrar::instance().Register();

    HMONITOR monitor = MonitorFromPoint(origin, MONITOR_DEFAULTTONEAREST);
    const ScaledBounds bounds = ScaleToDpi(origin, size, embedding::GetDpiForMonitor(monitor));
    HWND window = CreateWindowExW(0, kWindowClassName, title.c_str(), WS_OVERLAPPEDWINDOW, bounds.x, bounds.y,
                                  bounds.width, bounds.height, nullptr, nullptr, GetModuleHandleW(nullptr), this);
    if (!window) return false;
    UpdateTitleBarTheme(window);
    // If OnCreated() fails, the window still exists and stays tied to the object until Destroy().
    return OnCreated();
}

void Win32Window::Destroy() {
    OnDestroying();
    if (window_) {
        HWND window = window_;
        // Both links are cut before DestroyWindow(), so the WM_DESTROY it sends goes to
        // DefWindowProcW instead of HandleMessage(). Closing from code therefore neither re-enters
        // Destroy() nor posts the quit message.
        window_ = nullptr;
        SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        DestroyWindow(window);
    }
    // Comes after DestroyWindow(), since the system refuses to unregister a class that still has
    // windows.
    if (gLiveWindows == 0) WindowClassRegistrar::instance().Unregister();
}

RECT Win32Window::ClientArea() const {
    RECT rect{};
    if (window_) GetClientRect(window_, &rect);
    return rect;
}

void Win32Window::AttachContent(HWND content) {
    content_ = content;
    SetParent(content, window_);
    const RECT rect = ClientArea();
    MoveWindow(content, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, TRUE);
    SetFocus(content);
}

void Win32Window::ApplyRoundCorners() {
    if (!window_) return;
    if (IsZoomed(window_) || !roundCorners_) {
        ClearRegion(window_);
        return;
    }
    SetRoundedRegion(window_);
}

LRESULT CALLBACK Win32Window::WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_NCCREATE) {
        auto* create = reinterpret_cast<CREATESTRUCTW*>(lparam);
        auto* self = static_cast<Win32Window*>(create->lpCreateParams);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
        EnableNonClientDpiScalingIfPresent(window);
        // Set here because further messages arrive before CreateWindowExW returns, and their
        // handlers already need the handle.
        self->window_ = window;
        return DefWindowProcW(window, message, wparam, lparam);
    }
    if (auto* self = reinterpret_cast<Win32Window*>(GetWindowLongPtrW(window, GWLP_USERDATA))) {
        return self->HandleMessage(window, message, wparam, lparam);
    }
    return DefWindowProcW(window, message, wparam, lparam);
}

LRESULT Win32Window::HandleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
        case WM_DESTROY:
            // The system is already destroying this window, so the handle is dropped first;
            // Destroy() then runs OnDestroying() without a second DestroyWindow().
            window_ = nullptr;
            SetWindowLongPtrW(window, GWLP_USERDATA, 0);
            Destroy();
            if (quitWhenClosed_) PostQuitMessage(0);
            return 0;
        case WM_SIZE:
            if (content_) {
                const RECT rect = ClientArea();
                MoveWindow(content_, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, TRUE);
            }
            // Maximising and restoring both arrive as WM_SIZE, so the rounded region is dropped or
            // put back here.
            ApplyRoundCorners();
            return 0;
        case WM_ACTIVATE:
            if (content_) SetFocus(content_);
            return 0;
        case WM_DPICHANGED: {
            // The system's suggested rectangle for the new DPI, in screen coordinates: left 100
            // and right 1300 give a width of 1200. The resize brings a WM_SIZE, which refits the
            // content.
            const auto* suggested = reinterpret_cast<const RECT*>(lparam);
            SetWindowPos(window, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                         suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
            return 0;
        }
        case WM_DWMCOLORIZATIONCOLORCHANGED:
            UpdateTitleBarTheme(window);
            return 0;
        default:
            return DefWindowProcW(window, message, wparam, lparam);
    }
}

}  // namespace host
