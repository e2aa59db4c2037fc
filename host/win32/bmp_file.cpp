/*
 * Builds the two headers of a BMP screenshot and its time-stamped file name; the pixel rows are
 * the caller's to write.
 */
#include "host/win32/bmp_file.h"

#include <cwchar>

namespace host {
namespace {
constexpr WORD kBmpSignature = 0x4D42;  // "BM"
constexpr WORD kBitsPerPixel = 24;
// Ample: even seven five-digit WORD fields give 12 + 35 + 1 + 4 = 52 characters.
constexpr size_t kFileNameCapacity = 64;
}  // namespace

// Integer division rounds up to whole 4-byte groups: width 5 needs 15 bytes, (15 + 3) / 4 = 4, so
// the stride is 16.
uint32_t BmpStride(int width) { return ((static_cast<uint32_t>(width) * 3 + 3) / 4) * 4; }

BITMAPFILEHEADER BmpFileHeader(int width, int height) {
    BITMAPFILEHEADER header{};
    header.bfType = kBmpSignature;
    header.bfSize = kBmpHeadersSize + BmpStride(width) * static_cast<uint32_t>(height);
    header.bfOffBits = kBmpHeadersSize;
    return header;
}

BITMAPINFOHEADER BmpInfoHeader(int width, int height) {
    BITMAPINFOHEADER header{};
    header.biSize = sizeof(BITMAPINFOHEADER);
    header.biWidth = width;
    header.biHeight = height;  // positive: bottom row first
    header.biPlanes = 1;
    header.biBitCount = kBitsPerPixel;
    header.biCompression = BI_RGB;
    header.biSizeImage = BmpStride(width) * static_cast<uint32_t>(height);
    return header;
}

std::wstring ScreenshotFileName(const SYSTEMTIME& t) {
    wchar_t name[kFileNameCapacity];
    swprintf(name, kFileNameCapacity, L"tavrin_shot_%04u%02u%02u_%02u%02u%02u%03u.bmp", t.wYear, t.wMonth, t.wDay,
             t.wHour, t.wMinute, t.wSecond, t.wMilliseconds);
    return name;
}

}  // namespace host
