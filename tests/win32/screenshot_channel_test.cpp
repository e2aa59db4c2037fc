/*
 * Checks the BMP headers, the capture file name and the method calls that ScreenshotChannel
 * answers. The fixture joins a channel on the host side of an in-process hub to calls from the
 * application side, and pumps messages until each answer arrives. Flags handed to the channel's
 * callback collect in flags_. Failure cases point this process's TMP variable at unusable folders,
 * and TearDown puts it back. The window cases create real top-level windows and read their regions
 * back from the system.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <regex>
#include <vector>

#include "host/win32/bmp_file.h"
#include "host/win32/screenshot_channel.h"
#include "host/win32/text_conversion.h"
#include "tests/win32/support/channel_fixture.h"

namespace {

using engine::EncodableValue;
using host::ScreenshotChannel;

constexpr char kChannel[] = "tavrin.screenshot";

// Rows take three bytes a pixel, rounded up to a multiple of four, and the file adds 54 bytes of
// headers. For 1366 x 768: 4098 becomes 4100, and 4100 * 768 + 54 = 3148854. For 3 x 2: 9 becomes
// 12, and 12 * 2 + 54 = 78.
struct BmpSizeCase {
    int width;
    int height;
    uint32_t stride;
    uint32_t fileSize;
};

class BmpHeaderTest : public testing::TestWithParam<BmpSizeCase> {};

TEST_P(BmpHeaderTest, HeadersDescribeA24BitBottomUpImage) {
    const BmpSizeCase c = GetParam();
    EXPECT_EQ(host::BmpStride(c.width), c.stride);
    const BITMAPFILEHEADER file = host::BmpFileHeader(c.width, c.height);
    // Stored low byte first, this gives the letters B and M at the start of the file.
    EXPECT_EQ(file.bfType, 0x4D42);
    EXPECT_EQ(file.bfSize, c.fileSize);
    EXPECT_EQ(file.bfReserved1, 0);
    EXPECT_EQ(file.bfReserved2, 0);
    // The pixels follow both headers directly: 14 + 40 = 54.
    EXPECT_EQ(file.bfOffBits, 54u);
    const BITMAPINFOHEADER info = host::BmpInfoHeader(c.width, c.height);
    EXPECT_EQ(info.biSize, 40u);
    EXPECT_EQ(info.biWidth, c.width);
    // A positive height means that the bottom row is stored first; a negative one would mean
    // top-down.
    EXPECT_EQ(info.biHeight, c.height);
    EXPECT_EQ(info.biPlanes, 1);
    EXPECT_EQ(info.biBitCount, 24);
    EXPECT_EQ(info.biCompression, static_cast<DWORD>(BI_RGB));
    EXPECT_EQ(info.biSizeImage, c.stride * c.height);
    EXPECT_EQ(info.biXPelsPerMeter, 0);
    EXPECT_EQ(info.biClrUsed, 0u);
    // The headers can be written to the file as they lie in memory only if the compiler adds no
    // padding to them.
    static_assert(sizeof(BITMAPFILEHEADER) == 14 && sizeof(BITMAPINFOHEADER) == 40);
}

INSTANTIATE_TEST_SUITE_P(Screens, BmpHeaderTest,
                         testing::Values(BmpSizeCase{1920, 1080, 5760, 6220854}, BmpSizeCase{1366, 768, 4100, 3148854},
                                         BmpSizeCase{1, 1, 4, 58}, BmpSizeCase{3, 2, 12, 78}));

// Each field has a fixed width, so 9:30:05 and 42 ms become 093005042, and names sort in order of
// time.
TEST(ScreenshotFileNameTest, ZeroPadsDateTimeAndMilliseconds) {
    SYSTEMTIME t{};
    t.wYear = 2026;
    t.wMonth = 3;
    t.wDay = 14;
    t.wHour = 9;
    t.wMinute = 30;
    t.wSecond = 5;
    t.wMilliseconds = 42;
    EXPECT_EQ(host::ScreenshotFileName(t), L"tavrin_shot_20260314_093005042.bmp");
}

// Goes through a wide path so that a temporary folder with non-ASCII characters opens too. A file
// that cannot be opened gives an empty vector.
std::vector<unsigned char> ReadFile(const std::string& utf8Path) {
    std::ifstream in(host::Utf8ToWideString(utf8Path).c_str(), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Copies instead of casting the pointer, since header fields such as the one at offset 2 are not
// aligned for their type. The caller must first make sure that offset + sizeof(T) lies within the
// bytes.
template <typename T>
T At(const std::vector<unsigned char>& bytes, size_t offset) {
    T value;
    std::memcpy(&value, bytes.data() + offset, sizeof(T));
    return value;
}

// The result ends in a backslash and follows the TMP variable, so a test that redirects TMP has to
// ask for the folder beforehand.
std::wstring TempFolder() {
    wchar_t folder[MAX_PATH];
    const DWORD length = GetTempPathW(MAX_PATH, folder);
    return std::wstring(folder, length);
}

// |folder| must end in a backslash, because the pattern is appended directly.
int CountCaptures(const std::wstring& folder) {
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((folder + L"tavrin_shot_*.bmp").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return 0;
    int count = 0;
    // FindFirstFileW has already delivered the first match, so it is counted before the next one
    // is asked for.
    do ++count;
    while (FindNextFileW(search, &found));
    FindClose(search);
    return count;
}

class ScreenshotChannelTest : public testing::Test {
protected:
    void SetUp() override {
        channel_ = std::make_unique<ScreenshotChannel>(&hub_.hub.hostSide(), [this](bool on) { flags_.push_back(on); });
        GetEnvironmentVariableW(L"TMP", savedTmp_, MAX_PATH);
    }
    // An empty buffer means that TMP was not set before the test; passing null then removes the
    // variable again instead of leaving it empty.
    void TearDown() override { SetEnvironmentVariableW(L"TMP", savedTmp_[0] ? savedTmp_ : nullptr); }

    // The default argument is a null value, which stands for a call without arguments.
    std::optional<engine::MethodResponse> Call(const std::string& method, const EncodableValue& arguments = {}) {
        return hub_.Call(kChannel, method, arguments);
    }

    // The ASSERT leaves only this helper, not the test that called it, so cleanup after the call
    // still runs.
    void ExpectCaptureFails() {
        const auto response = Call("captureScreen");
        ASSERT_TRUE(response && response->isError());
        EXPECT_EQ(response->error().code, "capture_failed");
        EXPECT_EQ(response->error().message, std::optional<std::string>("BitBlt capture failed"));
        EXPECT_TRUE(response->error().details.isNull());
    }

    // Declared before channel_ and so destroyed after it: the channel holds a pointer to the hub
    // and withdraws its handler in its destructor.
    win32_test::HubOnThisThread hub_;
    std::unique_ptr<ScreenshotChannel> channel_;
    std::vector<bool> flags_;
    wchar_t savedTmp_[MAX_PATH] = {};
};

TEST_F(ScreenshotChannelTest, CaptureWritesThePrimaryScreenAsABmpInTheTemporaryFolder) {
    const auto response = Call("captureScreen");
    ASSERT_TRUE(response && response->isSuccess()) << response->describe();
    ASSERT_TRUE(response->value().isString());
    const std::string path = response->value().asString();

    const std::string folder = host::WideStringToUtf8(TempFolder());
    // rfind with position 0 can match only at the start, which makes this a test for the prefix.
    ASSERT_EQ(path.rfind(folder, 0), 0u) << path;
    // Eight digits of date, then nine of time: hours, minutes, seconds and three for milliseconds.
    EXPECT_TRUE(std::regex_match(path.substr(folder.size()), std::regex(R"(tavrin_shot_\d{8}_\d{9}\.bmp)")));

    const int w = GetSystemMetrics(SM_CXSCREEN);
    const int h = GetSystemMetrics(SM_CYSCREEN);
    const std::vector<unsigned char> bytes = ReadFile(path);
    // An ASSERT, because the reads at fixed offsets below need at least the 54 header bytes.
    ASSERT_EQ(bytes.size(), 54u + host::BmpStride(w) * h);
    EXPECT_EQ(bytes[0], 'B');
    EXPECT_EQ(bytes[1], 'M');
    // The offsets are those of the file size (2), the pixel start (10), the info header's size
    // (14), width (18), height (22) and bits per pixel (28).
    EXPECT_EQ(At<uint32_t>(bytes, 2), bytes.size());
    EXPECT_EQ(At<uint32_t>(bytes, 10), 54u);
    EXPECT_EQ(At<uint32_t>(bytes, 14), 40u);
    EXPECT_EQ(At<int32_t>(bytes, 18), w);
    EXPECT_EQ(At<int32_t>(bytes, 22), h);
    EXPECT_EQ(At<uint16_t>(bytes, 28), 24);
    DeleteFileW(host::Utf8ToWideString(path).c_str());
}

TEST_F(ScreenshotChannelTest, UnwritableTemporaryFolderFailsAndLeavesNoFile) {
    // GetTempPathW does not check that the folder exists, so the capture gets this path and fails
    // only when it tries to create its file.
    const std::wstring missing = TempFolder() + L"quenlo_missing_folder\\";
    SetEnvironmentVariableW(L"TMP", missing.c_str());
    ExpectCaptureFails();
    // The capture must not create the missing folder either.
    EXPECT_EQ(GetFileAttributesW(missing.c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST_F(ScreenshotChannelTest, ReadOnlyTargetFailsAndLeavesNoNewFile) {
    // A folder whose files cannot be created: a path under an existing file.
    const std::wstring blocker = TempFolder() + L"quenlo_blocker";
    HANDLE file = CreateFileW(blocker.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    CloseHandle(file);
    // The trailing backslash makes the existing file stand where a folder is needed, so no file
    // can be created below it.
    SetEnvironmentVariableW(L"TMP", (blocker + L"\\").c_str());
    ExpectCaptureFails();
    DeleteFileW(blocker.c_str());
}

TEST_F(ScreenshotChannelTest, TooLongTemporaryPathFailsInsteadOfBeingCut) {
    const std::wstring folder = TempFolder();
    // Captures from earlier runs may already lie here, so the test compares counts instead of
    // expecting zero.
    const int before = CountCaptures(folder);
    // Fits in GetTempPathW's buffer, but not once the file name is added.
    std::wstring longFolder = folder + std::wstring(230 - folder.size(), L'a') + L"\\";
    // The folder is 231 characters long with its backslash, and a capture name adds 34. The sum of
    // 265 exceeds MAX_PATH, which is 260, while the folder alone can still be created.
    CreateDirectoryW(longFolder.c_str(), nullptr);
    SetEnvironmentVariableW(L"TMP", longFolder.c_str());
    ExpectCaptureFails();
    EXPECT_EQ(CountCaptures(longFolder), 0);
    RemoveDirectoryW(longFolder.c_str());
    // A path cut short could have put the file outside the long folder, so the parent is checked
    // as well.
    EXPECT_EQ(CountCaptures(folder), before);
}

// Only a boolean false turns the corners off. Null, the string "false" and the integer 0 all count
// as true.
TEST_F(ScreenshotChannelTest, SetRoundCornersPassesTheFlagOnAndAnswersIt) {
    struct Case {
        EncodableValue argument;
        bool flag;
    };
    const std::vector<Case> cases = {{EncodableValue(false), false},
                                     {EncodableValue(true), true},
                                     {EncodableValue(), true},
                                     {EncodableValue("false"), true},
                                     {EncodableValue(0), true}};
    for (const Case& c : cases) {
        flags_.clear();
        const auto response = Call("setRoundCorners", c.argument);
        ASSERT_TRUE(response && response->isSuccess());
        EXPECT_EQ(response->value(), EncodableValue(c.flag));
        // One element exactly: the callback runs once per call.
        EXPECT_EQ(flags_, std::vector<bool>{c.flag});
    }
}

TEST_F(ScreenshotChannelTest, MissingCallbackStillAnswersTheFlag) {
    // Reset comes before the replacement is built. A plain assignment would construct the new
    // channel first and destroy the old one afterwards, taking the handler away again.
    channel_.reset();  // its destructor withdraws the channel's handler
    channel_ = std::make_unique<ScreenshotChannel>(&hub_.hub.hostSide(), nullptr);
    const auto response = Call("setRoundCorners", EncodableValue(false));
    ASSERT_TRUE(response && response->isSuccess());
    EXPECT_EQ(response->value(), EncodableValue(false));
}

TEST_F(ScreenshotChannelTest, OtherMethodsAreNotImplemented) {
    const auto response = Call("capture");
    ASSERT_TRUE(response);
    EXPECT_TRUE(response->isNotImplemented());
}

// The style lacks WS_VISIBLE, so the window starts hidden and SW_HIDE needs no call. STATIC is a
// system class and needs no registration.
HWND MakeTopLevel(int showCommand) {
    HWND window = CreateWindowExW(0, L"STATIC", L"quenlo test", WS_OVERLAPPEDWINDOW, 50, 50, 300, 200, nullptr,
                                  nullptr, GetModuleHandleW(nullptr), nullptr);
    if (showCommand != SW_HIDE) ShowWindow(window, showCommand);
    return window;
}

// GetWindowRgn copies into a region that must already exist, hence the empty one. It returns ERROR
// when the window has no region. The copy belongs to this function and is deleted here.
bool HasRegion(HWND window) {
    HRGN region = CreateRectRgn(0, 0, 0, 0);
    const bool has = GetWindowRgn(window, region) != ERROR;
    DeleteObject(region);
    return has;
}

TEST_F(ScreenshotChannelTest, RoundCornersAllShapesOnlyVisibleNormalTopLevelWindows) {
    HWND normal = MakeTopLevel(SW_SHOWNOACTIVATE);
    HWND hidden = MakeTopLevel(SW_HIDE);
    HWND minimised = MakeTopLevel(SW_SHOWMINNOACTIVE);
    HWND maximised = MakeTopLevel(SW_SHOWMAXIMIZED);
    // Without these states the checks below would prove nothing about minimised and maximised
    // windows.
    ASSERT_TRUE(IsIconic(minimised));
    ASSERT_TRUE(IsZoomed(maximised));
    // A region the call must not touch.
    SetWindowRgn(hidden, CreateRectRgn(0, 0, 10, 10), FALSE);

    auto response = Call("roundCornersAll", EncodableValue(true));
    ASSERT_TRUE(response && response->isSuccess());
    EXPECT_EQ(response->value(), EncodableValue(true));
    EXPECT_TRUE(HasRegion(normal));
    EXPECT_TRUE(HasRegion(hidden)) << "left as it was";
    EXPECT_FALSE(HasRegion(minimised));
    EXPECT_FALSE(HasRegion(maximised));
    EXPECT_TRUE(flags_.empty()) << "the main window's own flag is not changed";

    // Turning the corners off removes the region from the normal window, but the hidden one keeps
    // the region that the test gave it.
    response = Call("roundCornersAll", EncodableValue(false));
    ASSERT_TRUE(response && response->isSuccess());
    EXPECT_EQ(response->value(), EncodableValue(false));
    EXPECT_FALSE(HasRegion(normal));
    EXPECT_TRUE(HasRegion(hidden));

    response = Call("roundCornersAll");
    ASSERT_TRUE(response && response->isSuccess());
    EXPECT_EQ(response->value(), EncodableValue(true)) << "no argument counts as true";
    EXPECT_TRUE(HasRegion(normal));

    for (HWND w : {normal, hidden, minimised, maximised}) DestroyWindow(w);
}

}  // namespace
