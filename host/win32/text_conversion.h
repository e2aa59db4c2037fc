#pragma once

#include <string>

namespace host {

// Longest text Utf16ToUtf8 converts, in UTF-16 code units (the bound its length is measured with).
inline constexpr size_t kMaxConvertedUtf16Units = 32767;

// Strict conversion of a null-terminated UTF-16 text: null, empty or invalid input (for example
// a lone surrogate) gives "". Only the first kMaxConvertedUtf16Units code units are taken.
std::string Utf16ToUtf8(const wchar_t* utf16);

// Lenient conversion of a whole wide string: what cannot be converted becomes the system's
// replacement character instead of failing.
std::string WideStringToUtf8(const std::wstring& wide);

// UTF-8 to UTF-16 for calls into Windows; invalid bytes become replacement characters.
std::wstring Utf8ToWideString(const std::string& utf8);

}  // namespace host
