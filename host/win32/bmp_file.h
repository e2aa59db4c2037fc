#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

namespace host {

inline constexpr uint32_t kBmpHeadersSize = 54;  // 14-byte file header + 40-byte info header

// Bytes of one 24-bit row, padded to a multiple of 4.
uint32_t BmpStride(int width);

// The headers of a 24-bit, bottom-up, uncompressed image of |width| x |height|.
BITMAPFILEHEADER BmpFileHeader(int width, int height);
BITMAPINFOHEADER BmpInfoHeader(int width, int height);

// "tavrin_shot_YYYYMMDD_HHMMSSmmm.bmp" for a local time.
std::wstring ScreenshotFileName(const SYSTEMTIME& localTime);

}  // namespace host
