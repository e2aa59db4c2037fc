/*
 * Checks two guards for files that come from elsewhere: SafeFileName::sanitize, which reduces a
 * string to one plain file name, and SafeFileOpener, which decides from name, content, permissions
 * and kind of file whether it may be opened. The name tests work on strings alone. The opener
 * tests write real files into a temporary directory through make, because the bytes and the
 * execute permission also count. openIfSafe is called only on paths it must refuse, so the tests
 * launch nothing.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "core/utils/safe_file_name.h"
#include "core/utils/safe_file_opener.h"

namespace app {
namespace {

struct NameCase {
    const char* input;
    const char* expected;
};

TEST(SafeFileName, TurnsForeignNamesIntoOnePlainName) {
    // A name with nothing left after cleaning becomes "file". A device name counts as reserved
    // only if the whole part before the extension matches: nul.txt gains an underscore, while
    // COM10.txt and console.txt stay as they are.
    const NameCase cases[] = {
        {"report.pdf", "report.pdf"},
        {"报告 2024.docx", "报告 2024.docx"},
        {".gitignore", ".gitignore"},
        // Paths of either kind keep only their last part.
        {"../../etc/passwd", "passwd"},
        {"..\\..\\Windows\\System32\\evil.dll", "evil.dll"},
        {"/abs/path/photo.jpg", "photo.jpg"},
        {"C:\\Users\\x\\a.txt", "a.txt"},
        // Dot runs, trailing dots and spaces.
        {"..", "file"},
        {"...", "file"},
        {"a..b.txt", "a.b.txt"},
        {"notes.txt. . ", "notes.txt"},
        {"   ", "file"},
        {"", "file"},
        // Characters Windows forbids and control characters.
        {"a<b>c:d\"e|f?g*h.txt", "abcdefgh.txt"},
        {"line\nbreak\t.txt", "linebreak.txt"},
        {"nul\x01" "byte.txt", "nulbyte.txt"},
        // A right-to-left override that would show "exe.txt" as "txt.exe".
        {"photo\u202Etxt.exe", "phototxt.exe"},
        // Reserved device names, with or without extension, in any case.
        {"CON", "_CON"},
        {"nul.txt", "_nul.txt"},
        {"Com1.log", "_Com1.log"},
        {"LPT9", "_LPT9"},
        {"COM10.txt", "COM10.txt"},
        {"console.txt", "console.txt"},
    };
    for (const NameCase& c : cases) {
        EXPECT_EQ(SafeFileName::sanitize(QString::fromUtf8(c.input)), QString::fromUtf8(c.expected))
            << "input: " << c.input;
    }
}

TEST(SafeFileName, CutsLongNamesButKeepsTheExtension) {
    // 300 letters plus ".pdf" make 304 characters, so the cut has to take letters from before the
    // extension for the result to end in "a.pdf".
    const QString name = QString(300, QLatin1Char('a')) + QStringLiteral(".pdf");
    const QString safe = SafeFileName::sanitize(name);
    EXPECT_EQ(safe.size(), SafeFileName::kMaxLength);
    EXPECT_TRUE(safe.endsWith(QStringLiteral("a.pdf")));
}

class SafeFileOpenerTest : public ::testing::Test {
protected:
    // Writes a file into the temporary directory and returns its path. The permissions are set
    // outright to owner read and write plus extra, so on systems with an execute bit it is there
    // only when a case asks for it.
    QString make(const QString& name, const QByteArray& bytes,
                 QFileDevice::Permissions extra = {}) {
        const QString path = dir_.filePath(name);
        QFile file(path);
        // ASSERT_TRUE cannot be used here, because a fatal assertion returns without a value and
        // this method returns a QString.
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        file.close();
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | extra);
        return path;
    }
    QTemporaryDir dir_;
};

TEST_F(SafeFileOpenerTest, RefusesWhatWouldRunAndAllowsDocuments) {
    struct Case {
        const char* name;
        // Built from a C string, so the content ends before the first null: "MZ\x90\x00" is
        // written as three bytes.
        QByteArray bytes;
        QFileDevice::Permissions extra;
        bool safe;
    };
    // Only the last extension counts, in any case: setup.exe.pdf is allowed and photo.jpg.exe is
    // refused. Trailing dots and spaces do not hide it, as "a.exe. " shows, and a file called just
    // "exe" has no extension.
    const Case cases[] = {
        {"report.pdf", "%PDF-1.4", {}, true},
        {"photo.JPG", "\xFF\xD8\xFF", {}, true},
        {"notes.txt", "hello", {}, true},
        {"setup.exe.pdf", "%PDF", {}, true},
        {"setup.exe", "MZ\x90\x00", {}, false},
        {"SETUP.EXE", "data", {}, false},
        {"photo.jpg.exe", "data", {}, false},
        {"run.bat", "echo", {}, false},
        {"run.cmd", "echo", {}, false},
        {"x.ps1", "Write-Host", {}, false},
        {"x.vbs", "MsgBox", {}, false},
        {"x.js", "alert(1)", {}, false},
        {"x.msi", "data", {}, false},
        {"x.scr", "data", {}, false},
        {"x.lnk", "data", {}, false},
        {"x.com", "data", {}, false},
        {"app.desktop", "[Desktop Entry]", {}, false},
        {"install.sh", "echo", {}, false},
        {"tool.AppImage", "data", {}, false},
        {"a.exe. ", "data", {}, false},
        {"exe", "data", {}, true},
        {"archive.tar.gz", "\x1F\x8B", {}, true},
        // What the shell on Windows also runs, mounts or hands to a handler that runs code.
        {"x.msc", "data", {}, false},
        {"x.chm", "data", {}, false},
        {"x.scf", "data", {}, false},
        {"x.iso", "data", {}, false},
        {"x.img", "data", {}, false},
        {"x.vhd", "data", {}, false},
        {"x.vhdx", "data", {}, false},
        {"x.appx", "data", {}, false},
        {"x.msix", "data", {}, false},
        {"x.settingcontent-ms", "data", {}, false},
        {"x.ps1xml", "data", {}, false},
        {"x.wsc", "data", {}, false},
        {"x.sct", "data", {}, false},
        {"x.xll", "data", {}, false},
        {"x.jnlp", "data", {}, false},
        {"x.msh1xml", "data", {}, false},
        {"x.search-ms", "data", {}, false},
        {"x.wsb", "data", {}, false},
        {"x.kdelnk", "data", {}, false},
        {"x.mam", "data", {}, false},
        {"x.maw", "data", {}, false},
        {"x.appinstaller", "data", {}, false},
        {"x.msixbundle", "data", {}, false},
        {"x.ppkg", "data", {}, false},
        {"x.rdp", "data", {}, false},
        {"x.appcontent-ms", "data", {}, false},
        {"x.vbscript", "data", {}, false},
        {"x.flatpak", "data", {}, false},
        {"x.flatpakrepo", "data", {}, false},
        // Disguised programs: a script line or a program header under a harmless name.
        {"readme", "#!/bin/sh\nrm -rf ~", {}, false},
        {"picture.png", "\x7F" "ELF\x02", {}, false},
        {"letter.doc", "MZ\x90\x00", {}, false},
#if !defined(Q_OS_WIN)
        // Marked executable.
        {"data.csv", "a,b", QFileDevice::ExeOwner, false},
#endif
    };
    for (const Case& c : cases) {
        const QString path = make(QString::fromUtf8(c.name), c.bytes, c.extra);
        EXPECT_EQ(SafeFileOpener::isSafeToOpen(path), c.safe) << c.name;
    }
}

TEST_F(SafeFileOpenerTest, RefusesMissingFilesFoldersAndLinksToPrograms) {
    // A missing file, a folder and an empty path all give false, so a caller needs no separate
    // check that the file exists.
    EXPECT_FALSE(SafeFileOpener::isSafeToOpen(dir_.filePath(QStringLiteral("missing.pdf"))));
    EXPECT_FALSE(SafeFileOpener::isSafeToOpen(dir_.path()));
    EXPECT_FALSE(SafeFileOpener::isSafeToOpen(QString()));
#if !defined(Q_OS_WIN)
    // On Windows QFile::link makes a shortcut, which needs a .lnk name, so the case with a .pdf
    // link is left out there.
    const QString program = make(QStringLiteral("tool.sh"), "echo");
    const QString link = dir_.filePath(QStringLiteral("innocent.pdf"));
    ASSERT_TRUE(QFile::link(program, link));
    // The link's own name is harmless, and tool.sh holds plain text without execute permission, so
    // the refusal has to come from the extension of the link's target.
    EXPECT_FALSE(SafeFileOpener::isSafeToOpen(link));
#endif
}

TEST_F(SafeFileOpenerTest, OpenIfSafeReportsARefusalWithoutOpening) {
    const QString program = make(QStringLiteral("setup.exe"), "MZ");
    // The two refusals differ in cause: setup.exe exists but is a program, while gone.txt has a
    // harmless name and does not exist. The result is false for both.
    EXPECT_FALSE(SafeFileOpener::openIfSafe(program));
    EXPECT_FALSE(SafeFileOpener::openIfSafe(dir_.filePath(QStringLiteral("gone.txt"))));
}

}  // namespace
}  // namespace app
