#pragma once

#include <windows.h>

#include <string>

namespace host {

// The host's native top-level window: a DPI-scaled, hidden window that follows the system's
// app theme in its title bar, carries the rounded-corner region while not maximised, keeps one
// child (the engine's view) filling its client area, and can end the message loop when it goes.
class Win32Window {
public:
    // Icon resource of the executable used for the window class.
    static constexpr int kIconResource = 101;
    static constexpr wchar_t kWindowClassName[] = L"QUENLO_WIN32_WINDOW";

    Win32Window();
    virtual ~Win32Window();

    Win32Window(const Win32Window&) = delete;
    Win32Window& operator=(const Win32Window&) = delete;

    // Creates the window, hidden, at |origin| with |size|, both in logical pixels scaled by the
    // DPI of the monitor nearest |origin|. Returns false when the system refuses the window or
    // OnCreated() fails.
    bool Create(const std::wstring& title, POINT origin, SIZE size);
    void Destroy();

    HWND GetHandle() const { return window_; }
    RECT ClientArea() const;
    void AttachContent(HWND content);
    HWND content() const { return content_; }
    void SetQuitWhenClosed(bool quitWhenClosed) { quitWhenClosed_ = quitWhenClosed; }
    void ApplyRoundCorners();

    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

protected:
    virtual LRESULT HandleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
    virtual bool OnCreated() { return true; }
    virtual void OnDestroying() {}

    void SetRoundCornersFlag(bool on) { roundCorners_ = on; }
    bool roundCornersFlag() const { return roundCorners_; }

private:
    bool quitWhenClosed_ = false;
    bool roundCorners_ = true;
    HWND window_ = nullptr;
    HWND content_ = nullptr;
};

}  // namespace host
