/*
 * Checks how a command line is split into UTF-8 arguments and how text converts between UTF-16 and
 * UTF-8. The two directions to UTF-8 treat bad input differently: Utf16ToUtf8 gives an empty
 * string, while WideStringToUtf8 puts a replacement character in its place. The split shows the
 * first behaviour, one argument at a time.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/win32/command_line.h"
#include "host/win32/text_conversion.h"

namespace {

using host::SplitCommandLineUtf8;
using host::Utf16ToUtf8;

// |expected| leaves out the program path, so a command line with nothing after it expects an empty
// list.
struct SplitCase {
    const char* name;
    const wchar_t* commandLine;
    std::vector<std::string> expected;
};

class CommandLineSplitTest : public testing::TestWithParam<SplitCase> {};

TEST_P(CommandLineSplitTest, DropsTheProgramPathAndKeepsOrder) {
    EXPECT_EQ(SplitCommandLineUtf8(GetParam().commandLine), GetParam().expected);
}

// A backslash before a quote makes it a literal character. An argument that cannot be converted
// stays as an empty string, so those after it keep their positions.
INSTANTIATE_TEST_SUITE_P(
    Cases, CommandLineSplitTest,
    testing::Values(
        SplitCase{"NoArguments", L"\"C:\\Program Files\\quenlo.exe\"", {}},
        SplitCase{"QuotedSpace", L"quenlo.exe first \"second part\"", {"first", "second part"}},
        SplitCase{"ProgramPathWithSpace", L"\"C:\\a b\\quenlo.exe\" x", {"x"}},
        SplitCase{"EscapedQuote", L"quenlo.exe \"say \\\"hi\\\"\"", {"say \"hi\""}},
        SplitCase{"NonAscii", L"quenlo.exe \u00e9t\u00e9 \u4f1a\u8bae", {"\xc3\xa9t\xc3\xa9", "\xe4\xbc\x9a\xe8\xae\xae"}},
        SplitCase{"LoneSurrogateBecomesEmptyInPlace", L"quenlo.exe a \xd800 b", {"a", "", "b"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CommandLineArgumentsTest, OwnCommandLineNeverHoldsTheProgramPath) {
    const std::vector<std::string> own = host::CommandLineArgumentsUtf8();
    const std::vector<std::string> split = SplitCommandLineUtf8(GetCommandLineW());
    EXPECT_EQ(own, split);
    // An argument that contains this name, such as an output path, would fail the test.
    for (const std::string& argument : own) EXPECT_EQ(argument.find("text_conversion_tests"), std::string::npos);
}

TEST(Utf16ToUtf8Test, NullAndEmptyGiveEmpty) {
    EXPECT_EQ(Utf16ToUtf8(nullptr), "");
    EXPECT_EQ(Utf16ToUtf8(L""), "");
}

TEST(Utf16ToUtf8Test, ConvertsSurrogatePairs) {
    // The pair d83d de00 is the single code point U+1F600, which takes four bytes in UTF-8.
    EXPECT_EQ(Utf16ToUtf8(L"a\xd83d\xde00z"), "a\xf0\x9f\x98\x80z");
}

TEST(Utf16ToUtf8Test, InvalidUtf16GivesEmpty) {
    EXPECT_EQ(Utf16ToUtf8(L"abc\xd800"), "");      // high surrogate at the end
    EXPECT_EQ(Utf16ToUtf8(L"\xdc00 abc"), "");     // low surrogate alone
    EXPECT_EQ(Utf16ToUtf8(L"a\xd800\xd800z"), "");  // two highs
}

TEST(Utf16ToUtf8Test, TakesAtMost32767CodeUnits) {
    const std::wstring text(40000, L'x');
    const std::string converted = Utf16ToUtf8(text.c_str());
    // 40000 units go in and 32767 come out, one byte for each x.
    EXPECT_EQ(converted.size(), host::kMaxConvertedUtf16Units);
    EXPECT_EQ(converted, std::string(32767, 'x'));

    // Exactly at the bound, nothing is cut.
    const std::wstring atBound(32767, L'y');
    EXPECT_EQ(Utf16ToUtf8(atBound.c_str()).size(), 32767u);
}

TEST(Utf16ToUtf8Test, CutThroughASurrogatePairFails) {
    // The bound falls between the two halves of a pair: what is taken ends in a lone surrogate.
    std::wstring text(32766, L'x');
    // The high half becomes unit 32767, the last one taken, and the low half is left behind. The
    // whole result is then empty, not just the last character.
    text += L"\xd83d\xde00";
    EXPECT_EQ(Utf16ToUtf8(text.c_str()), "");
}

TEST(WideStringToUtf8Test, ReplacesWhatCannotBeConverted) {
    EXPECT_EQ(host::WideStringToUtf8(L""), "");
    EXPECT_EQ(host::WideStringToUtf8(L"Mic \x00b5"), "Mic \xc2\xb5");
    // The bytes ef bf bd are U+FFFD; the text on both sides survives.
    EXPECT_EQ(host::WideStringToUtf8(std::wstring(L"a\xd800z")), "a\xef\xbf\xbdz");
}

TEST(Utf8ToWideStringTest, RoundTripsWithWideStringToUtf8) {
    const std::string id = "{0.0.1.00000000}.{6e7a1a0a-\xe4\xbc\x9a}";
    EXPECT_EQ(host::WideStringToUtf8(host::Utf8ToWideString(id)), id);
    EXPECT_EQ(host::Utf8ToWideString(""), L"");
}

}  // namespace
