/*
 * Tests Win32Window on real windows of the test thread, together with the DPI scaling and the
 * title bar theme. TestWindow opens up the hooks and the corner flag, and small helpers read
 * bounds, regions and the quit message back from the system, so the checks rest on what Windows
 * holds. The theme cases write the current user's real registry value and put it back afterwards.
 * A recording function takes the place of the attribute setter there, so no title bar is touched.
 */
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "host/win32/dpi_scaling.h"
#include "host/win32/embedding/engine_embedding.h"
#include "host/win32/title_bar_theme.h"
#include "host/win32/win32_window.h"

namespace {

using host::ScaledBounds;
using host::Win32Window;

constexpr POINT kOrigin = {10, 10};
constexpr SIZE kMainSize = {960, 640};

struct DpiCase {
    UINT dpi;
    ScaledBounds expected;
};

class DpiScalingTest : public testing::TestWithParam<DpiCase> {};

TEST_P(DpiScalingTest, ScalesOriginAndSizeTruncatingTowardZero) {
    EXPECT_EQ(host::ScaleToDpi(kOrigin, kMainSize, GetParam().dpi), GetParam().expected);
}

// The factor is dpi / 96. At 120 it is 1.25, so the origin 10 becomes 12.5 and is cut to 12, while
// 960 x 640 becomes 1200 x 800.
INSTANTIATE_TEST_SUITE_P(Dpis, DpiScalingTest,
                         testing::Values(DpiCase{96, {10, 10, 960, 640}}, DpiCase{120, {12, 12, 1200, 800}},
                                         DpiCase{144, {15, 15, 1440, 960}},
                                         // 1.0417: 10.4 -> 10, 1000.0 -> 1000, 666.7 -> 666
                                         DpiCase{100, {10, 10, 1000, 666}}));

// Exposes the hooks and the rounded-corners flag, and counts what the hooks see.
class TestWindow : public Win32Window {
public:
    // Set this before Create, whose result depends on the hook's answer.
    bool createdResult = true;
    int destroyingCalls = 0;

    // The flag is stored first, since ApplyRoundCorners shapes the window according to it.
    void SetRoundCorners(bool on) {
        SetRoundCornersFlag(on);
        ApplyRoundCorners();
    }

protected:
    bool OnCreated() override { return createdResult; }
    void OnDestroying() override { ++destroyingCalls; }
};

RECT WindowRect(HWND window) {
    RECT rect{};
    GetWindowRect(window, &rect);
    return rect;
}

// The window's region, or nullopt when it has none.
std::optional<HRGN> WindowRegion(HWND window) {
    // GetWindowRgn fills an existing region and does not create one, so an empty region is made
    // first and deleted again if the window has none.
    HRGN region = CreateRectRgn(0, 0, 0, 0);
    if (GetWindowRgn(window, region) == ERROR) {
        DeleteObject(region);
        return std::nullopt;
    }
    // The caller owns this copy and has to delete it.
    return region;
}

// Compares point by point: regions that cover the same pixels may be stored as different
// rectangle lists once the system has them, which EqualRgn tells apart.
bool HasRoundedRegionOfSize(HWND window, int width, int height) {
    auto region = WindowRegion(window);
    if (!region) return false;
    // One more than the size on each axis, because the right and bottom edges of a region lie
    // outside it.
    HRGN expected = CreateRoundRectRgn(0, 0, width + 1, height + 1, 8, 8);
    bool same = true;
    // The scan begins one pixel outside the window and ends one past its size, so a region that is
    // too large is found as well as one that is too small.
    for (int y = -1; y <= height + 1 && same; ++y) {
        for (int x = -1; x <= width + 1 && same; ++x) {
            // PtInRegion promises only zero or non-zero, so both answers are reduced to bool
            // before they are compared.
            same = !!PtInRegion(*region, x, y) == !!PtInRegion(expected, x, y);
        }
    }
    DeleteObject(expected);
    DeleteObject(*region);
    return same;
}

// SWP_NOMOVE makes the two zeros for the position count for nothing. The size is that of the whole
// window, frame included.
void Resize(HWND window, int width, int height) {
    SetWindowPos(window, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// Takes WM_QUIT out of the queue so that it cannot end a later message loop, and dispatches
// whatever comes before it. |code| is written only when the message is found.
bool QuitMessageQueued(WPARAM* code) {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) {
            *code = message.wParam;
            return true;
        }
        DispatchMessageW(&message);
    }
    return false;
}

TEST(Win32WindowTest, CreatesAHiddenWindowAtTheMonitorsScaledBounds) {
    TestWindow window;
    ASSERT_TRUE(window.Create(L"Tavrin", kOrigin, kMainSize));
    HWND handle = window.GetHandle();
    ASSERT_NE(handle, nullptr);
    EXPECT_FALSE(IsWindowVisible(handle));

    // The expectation uses the DPI of the monitor that holds the origin, so the test passes at any
    // display scale.
    const UINT dpi = embedding::GetDpiForMonitor(MonitorFromPoint(kOrigin, MONITOR_DEFAULTTONEAREST));
    const ScaledBounds expected = host::ScaleToDpi(kOrigin, kMainSize, dpi);
    const RECT rect = WindowRect(handle);
    EXPECT_EQ(rect.left, expected.x);
    EXPECT_EQ(rect.top, expected.y);
    EXPECT_EQ(rect.right - rect.left, expected.width);
    EXPECT_EQ(rect.bottom - rect.top, expected.height);

    wchar_t title[32] = {};
    GetWindowTextW(handle, title, 32);
    EXPECT_STREQ(title, L"Tavrin");
    // Masking and comparing with the full style requires every one of its bits, not just some.
    EXPECT_EQ(GetWindowLongW(handle, GWL_STYLE) & WS_OVERLAPPEDWINDOW, static_cast<LONG>(WS_OVERLAPPEDWINDOW));
}

TEST(Win32WindowTest, CreateFailsWhenTheHookFails) {
    TestWindow window;
    window.createdResult = false;
    EXPECT_FALSE(window.Create(L"Tavrin", kOrigin, kMainSize));
}

TEST(Win32WindowTest, RoundedRegionFollowsSizeMaximiseAndFlag) {
    TestWindow window;
    ASSERT_TRUE(window.Create(L"Tavrin", kOrigin, kMainSize));
    HWND handle = window.GetHandle();

    Resize(handle, 300, 200);
    EXPECT_TRUE(HasRoundedRegionOfSize(handle, 300, 200)) << "a 300 x 200 window is cut from (0,0) to (301,201)";

    Resize(handle, 420, 310);
    EXPECT_TRUE(HasRoundedRegionOfSize(handle, 420, 310)) << "every size change brings the region along";

    window.SetRoundCorners(false);
    EXPECT_FALSE(WindowRegion(handle).has_value()) << "the flag off gives square corners";
    Resize(handle, 400, 300);
    EXPECT_FALSE(WindowRegion(handle).has_value()) << "and they stay square on resize";

    window.SetRoundCorners(true);
    EXPECT_TRUE(HasRoundedRegionOfSize(handle, 400, 300));

    ShowWindow(handle, SW_SHOWMAXIMIZED);
    ASSERT_TRUE(IsZoomed(handle));
    // Called directly so that the maximised state itself is tested, whatever the size messages
    // have done before.
    window.ApplyRoundCorners();
    EXPECT_FALSE(WindowRegion(handle).has_value()) << "maximised windows are square";

    ShowWindow(handle, SW_RESTORE);
    ASSERT_FALSE(IsZoomed(handle));
    // The restored size is read back instead of assumed, and no explicit call is made here: the
    // region has to return through the window's own message handling.
    const RECT restored = WindowRect(handle);
    EXPECT_TRUE(HasRoundedRegionOfSize(handle, restored.right - restored.left, restored.bottom - restored.top));
}

TEST(Win32WindowTest, DpiChangeAppliesExactlyTheSuggestedRectangle) {
    TestWindow window;
    ASSERT_TRUE(window.Create(L"Tavrin", kOrigin, kMainSize));
    RECT suggested = {100, 120, 100 + 720, 120 + 480};  // fits the smallest test screen
    // SendMessageW returns only after the window has handled the message, so the pointer to the
    // local rectangle stays valid. The 144 DPI must not scale it again: 100 + 720 = 820 and 120 +
    // 480 = 600.
    SendMessageW(window.GetHandle(), WM_DPICHANGED, MAKEWPARAM(144, 144), reinterpret_cast<LPARAM>(&suggested));
    const RECT rect = WindowRect(window.GetHandle());
    EXPECT_EQ(rect.left, 100);
    EXPECT_EQ(rect.top, 120);
    EXPECT_EQ(rect.right, 820);
    EXPECT_EQ(rect.bottom, 600);
}

TEST(Win32WindowTest, ContentFillsTheClientAreaAndFollowsResizes) {
    TestWindow window;
    ASSERT_TRUE(window.Create(L"Tavrin", kOrigin, kMainSize));
    // A WS_CHILD window cannot be created without a parent, so the message-only parent serves
    // until AttachContent moves the child.
    HWND child = CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, HWND_MESSAGE, nullptr,
                                 GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(child, nullptr);
    window.AttachContent(child);
    EXPECT_EQ(GetParent(child), window.GetHandle());

    // A client rectangle starts at (0,0) and the child has no border, so its right and bottom are
    // the child's full size.
    auto expectFills = [&] {
        RECT client = window.ClientArea();
        RECT childRect{};
        GetClientRect(child, &childRect);
        EXPECT_EQ(childRect.right, client.right - client.left);
        EXPECT_EQ(childRect.bottom, client.bottom - client.top);
    };
    expectFills();
    Resize(window.GetHandle(), 500, 400);
    expectFills();
}

TEST(Win32WindowTest, DestroyingPostsQuitOnlyWhenAsked) {
    // A start value other than 0 shows that the final check sees a code that was really delivered.
    WPARAM code = 99;
    {
        TestWindow window;
        ASSERT_TRUE(window.Create(L"Tavrin", kOrigin, kMainSize));
        DestroyWindow(window.GetHandle());
        EXPECT_EQ(window.GetHandle(), nullptr);
        EXPECT_EQ(window.destroyingCalls, 2) << "once from Create's own Destroy, once from WM_DESTROY";
        EXPECT_FALSE(QuitMessageQueued(&code)) << "the loop goes on without SetQuitWhenClosed";
    }
    TestWindow window;
    ASSERT_TRUE(window.Create(L"Tavrin", kOrigin, kMainSize));
    window.SetQuitWhenClosed(true);
    DestroyWindow(window.GetHandle());
    ASSERT_TRUE(QuitMessageQueued(&code));
    EXPECT_EQ(code, 0u);
}

// The inner window's end must not unregister the class while the first one still uses it; the end
// of the last object must. This holds only if no other Win32Window is alive in the process.
TEST(Win32WindowTest, WindowClassLivesWhileAWindowObjectDoes) {
    WNDCLASSW info;
    {
        TestWindow first;
        ASSERT_TRUE(first.Create(L"Tavrin", kOrigin, kMainSize));
        {
            TestWindow second;
            ASSERT_TRUE(second.Create(L"Tavrin", kOrigin, kMainSize));
        }
        EXPECT_TRUE(GetClassInfoW(GetModuleHandleW(nullptr), Win32Window::kWindowClassName, &info));
    }
    EXPECT_FALSE(GetClassInfoW(GetModuleHandleW(nullptr), Win32Window::kWindowClassName, &info));
}

// Sets, restores and removes the current user's theme value around each case.
class TitleBarThemeTest : public testing::TestWithParam<std::optional<DWORD>> {
protected:
    static constexpr wchar_t kKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";
    static constexpr wchar_t kValue[] = L"AppsUseLightTheme";

    void SetUp() override {
        // An empty optional records that there was no value, and Write then deletes it again in
        // TearDown.
        saved_ = host::ReadAppsUseLightTheme();
        // The list is static and would otherwise carry over calls from the case before.
        calls_.clear();
    }
    void TearDown() override { Write(saved_); }

    static void Write(std::optional<DWORD> value) {
        if (value) {
            RegSetKeyValueW(HKEY_CURRENT_USER, kKey, kValue, REG_DWORD, &*value, sizeof(DWORD));
        } else {
            RegDeleteKeyValueW(HKEY_CURRENT_USER, kKey, kValue);
        }
    }

    struct Call {
        HWND window;
        DWORD attribute;
        BOOL value;
    };
    // The setter is passed as a plain function pointer with no room for a context, which is why
    // the calls go to a static list. The value is copied because the pointer is only good during
    // the call.
    static HRESULT WINAPI RecordingSetter(HWND window, DWORD attribute, LPCVOID value, DWORD size) {
        EXPECT_EQ(size, sizeof(BOOL));
        calls_.push_back({window, attribute, *static_cast<const BOOL*>(value)});
        return S_OK;
    }

    static inline std::vector<Call> calls_;
    std::optional<DWORD> saved_;
};

TEST_P(TitleBarThemeTest, DarkTitleBarWhenAppsUseTheDarkTheme) {
    Write(GetParam());
    // Not a real window: the handle is only carried through to the recorder and compared.
    HWND window = reinterpret_cast<HWND>(0x1234);
    host::UpdateTitleBarTheme(window, &RecordingSetter);
    if (!GetParam()) {
        EXPECT_TRUE(calls_.empty()) << "a missing value leaves the title bar alone";
        return;
    }
    ASSERT_EQ(calls_.size(), 1u);
    EXPECT_EQ(calls_[0].window, window);
    EXPECT_EQ(calls_[0].attribute, 20u);
    // Only 0 means dark. Both 1 and 2 give FALSE, so any other number counts as light.
    EXPECT_EQ(calls_[0].value, *GetParam() == 0 ? TRUE : FALSE);
}

INSTANTIATE_TEST_SUITE_P(RegistryValues, TitleBarThemeTest,
                         testing::Values(std::optional<DWORD>(0), std::optional<DWORD>(1), std::optional<DWORD>(2),
                                         std::nullopt));

TEST(TitleBarThemeReadTest, IgnoresAValueOfAnotherType) {
    constexpr wchar_t kKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";
    const auto saved = host::ReadAppsUseLightTheme();
    const wchar_t text[] = L"0";
    // The text "0" with its terminator takes four bytes, the same as a DWORD, so only the type
    // tells the two apart.
    RegSetKeyValueW(HKEY_CURRENT_USER, kKey, L"AppsUseLightTheme", REG_SZ, text, sizeof(text));
    EXPECT_FALSE(host::ReadAppsUseLightTheme().has_value());
    // Puts back the value found at the start, or removes the text value if there was none.
    if (saved) {
        RegSetKeyValueW(HKEY_CURRENT_USER, kKey, L"AppsUseLightTheme", REG_DWORD, &*saved, sizeof(DWORD));
    } else {
        RegDeleteKeyValueW(HKEY_CURRENT_USER, kKey, L"AppsUseLightTheme");
    }
}

}  // namespace
