/*
 * Matches a window's title bar to the user's app theme by reading the registry value on each call
 * and passing the result to DWM. The setter is a parameter, so another function can stand in for
 * the DWM call.
 */
#include "host/win32/title_bar_theme.h"

#include <dwmapi.h>

namespace host {
namespace {
constexpr wchar_t kPersonalizeKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";
constexpr wchar_t kLightThemeValue[] = L"AppsUseLightTheme";
}  // namespace

std::optional<DWORD> ReadAppsUseLightTheme() {
    DWORD value = 0;
    DWORD size = sizeof(value);
    if (RegGetValueW(HKEY_CURRENT_USER, kPersonalizeKey, kLightThemeValue, RRF_RT_REG_DWORD, nullptr, &value,
                     &size) != ERROR_SUCCESS) {
        return std::nullopt;
    }
    return value;
}

void UpdateTitleBarTheme(HWND window) { UpdateTitleBarTheme(window, &DwmSetWindowAttribute); }

void UpdateTitleBarTheme(HWND window, DwmAttributeSetter setAttribute) {
    const auto light = ReadAppsUseLightTheme();
    if (!light) return;
    // 0 selects the dark title bar; 1 or another value gives FALSE.
    const BOOL dark = *light == 0;
    setAttribute(window, kDwmUseImmersiveDarkMode, &dark, sizeof(dark));
}

}  // namespace host
