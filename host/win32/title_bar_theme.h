#pragma once

#include <windows.h>

#include <optional>

namespace host {

// DWM attribute that switches a window's title bar to the dark theme.
inline constexpr DWORD kDwmUseImmersiveDarkMode = 20;

// How the title-bar attribute is set; DwmSetWindowAttribute in the program.
using DwmAttributeSetter = HRESULT(WINAPI*)(HWND window, DWORD attribute, LPCVOID value, DWORD size);

// The current user's "AppsUseLightTheme" value; none when it is missing or not a DWORD.
std::optional<DWORD> ReadAppsUseLightTheme();

// Dark title bar when apps use the dark theme; nothing changes when the value cannot be read.
void UpdateTitleBarTheme(HWND window);
void UpdateTitleBarTheme(HWND window, DwmAttributeSetter setAttribute);

}  // namespace host
