/*
 * Converts between UTF-16 and UTF-8 in two calls: the first measures, the second fills a string of
 * that size. Lengths are passed explicitly, so no terminating null is counted or written into the
 * result. Empty input returns early, because the Windows functions fail on a length of zero.
 */
#include "host/win32/text_conversion.h"

#include <windows.h>

#include <cwchar>

namespace host {

std::string Utf16ToUtf8(const wchar_t* utf16) {
    if (!utf16) return {};
    // A text of 40000 units is cut to 32767; if the cut splits a surrogate pair, the strict
    // conversion gives "".
    const int length = static_cast<int>(wcsnlen(utf16, kMaxConvertedUtf16Units));
    if (length == 0) return {};
    const int size = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, utf16, length, nullptr, 0, nullptr, nullptr);
    if (size <= 0) return {};
    std::string out(static_cast<size_t>(size), '\0');
    if (WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, utf16, length, out.data(), size, nullptr, nullptr) != size) {
        return {};
    }
    return out;
}

std::string WideStringToUtf8(const std::wstring& wide) {
    if (wide.empty()) return {};
    const int length = static_cast<int>(wide.size());
    const int size = WideCharToMultiByte(CP_UTF8, 0, wide.data(), length, nullptr, 0, nullptr, nullptr);
    if (size <= 0) return {};
    std::string out(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), length, out.data(), size, nullptr, nullptr);
    return out;
}

std::wstring Utf8ToWideString(const std::string& utf8) {
    if (utf8.empty()) return {};
    const int length = static_cast<int>(utf8.size());
    const int size = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), length, nullptr, 0);
    if (size <= 0) return {};
    std::wstring out(static_cast<size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), length, out.data(), size);
    return out;
}

}  // namespace host
