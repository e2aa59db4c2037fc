#include "core/utils/safe_file_opener.h"

#include <QDesktopServices>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QUrl>

namespace app {

namespace {

constexpr qint64 kHeaderBytes = 4;

// Types that the shell runs, installs or interprets instead of showing. Checked on every platform:
// a file saved on Linux can be opened by Wine or a file manager that honours them.
const QSet<QString>& executableExtensions() {
    static const QSet<QString> kExtensions = {
        // Windows programs, installers and shortcuts
        QStringLiteral("exe"), QStringLiteral("com"), QStringLiteral("scr"), QStringLiteral("pif"),
        QStringLiteral("msi"), QStringLiteral("msp"), QStringLiteral("mst"), QStringLiteral("msc"),
        QStringLiteral("cpl"), QStringLiteral("dll"), QStringLiteral("sys"), QStringLiteral("drv"),
        QStringLiteral("ocx"), QStringLiteral("lnk"), QStringLiteral("url"), QStringLiteral("scf"),
        QStringLiteral("appref-ms"), QStringLiteral("application"), QStringLiteral("gadget"),
        QStringLiteral("appx"), QStringLiteral("msix"), QStringLiteral("appxbundle"),
        QStringLiteral("reg"), QStringLiteral("inf"), QStringLiteral("hta"), QStringLiteral("chm"),
        QStringLiteral("jar"), QStringLiteral("settingcontent-ms"), QStringLiteral("library-ms"),
        QStringLiteral("diagcab"), QStringLiteral("xll"), QStringLiteral("iso"), QStringLiteral("img"),
        QStringLiteral("vhd"), QStringLiteral("vhdx"), QStringLiteral("msu"), QStringLiteral("cab"),
        QStringLiteral("ade"), QStringLiteral("adp"), QStringLiteral("mda"), QStringLiteral("mdb"),
        QStringLiteral("mde"), QStringLiteral("mdt"), QStringLiteral("mdw"), QStringLiteral("mdz"),
        QStringLiteral("accde"), QStringLiteral("hlp"), QStringLiteral("hpj"), QStringLiteral("cnt"),
        QStringLiteral("htc"), QStringLiteral("ins"), QStringLiteral("isp"), QStringLiteral("its"),
        QStringLiteral("jnlp"), QStringLiteral("mcf"), QStringLiteral("ops"), QStringLiteral("osd"),
        QStringLiteral("pcd"), QStringLiteral("plg"), QStringLiteral("prf"), QStringLiteral("prg"),
        QStringLiteral("printerexport"), QStringLiteral("shb"), QStringLiteral("shs"),
        QStringLiteral("theme"), QStringLiteral("themepack"), QStringLiteral("website"),
        QStringLiteral("webpnp"), QStringLiteral("xbap"), QStringLiteral("xnk"),
        QStringLiteral("vsmacros"), QStringLiteral("vsw"), QStringLiteral("wsb"),
        QStringLiteral("search-ms"), QStringLiteral("searchconnector-ms"), QStringLiteral("iqy"),
        QStringLiteral("slk"), QStringLiteral("grp"), QStringLiteral("fxp"), QStringLiteral("bas"),
        QStringLiteral("cer"), QStringLiteral("crt"), QStringLiteral("der"),
        // Access shortcuts, handler- and installer-run packages, remote desktop connections
        QStringLiteral("mad"), QStringLiteral("maf"), QStringLiteral("mag"), QStringLiteral("mam"),
        QStringLiteral("maq"), QStringLiteral("mar"), QStringLiteral("mas"), QStringLiteral("mat"),
        QStringLiteral("mau"), QStringLiteral("mav"), QStringLiteral("maw"), QStringLiteral("bgi"),
        QStringLiteral("appcontent-ms"), QStringLiteral("appinstaller"), QStringLiteral("msixbundle"),
        QStringLiteral("ppkg"), QStringLiteral("rdp"), QStringLiteral("asx"),
        // Windows scripts
        QStringLiteral("bat"), QStringLiteral("cmd"), QStringLiteral("ps1"), QStringLiteral("psm1"),
        QStringLiteral("psd1"), QStringLiteral("ps1xml"), QStringLiteral("psc1"),
        QStringLiteral("vbs"), QStringLiteral("vbe"), QStringLiteral("js"), QStringLiteral("jse"),
        QStringLiteral("wsf"), QStringLiteral("wsh"), QStringLiteral("ws"), QStringLiteral("wsc"),
        QStringLiteral("sct"), QStringLiteral("msh"), QStringLiteral("msh1"), QStringLiteral("msh2"),
        QStringLiteral("mshxml"), QStringLiteral("msh1xml"), QStringLiteral("msh2xml"),
        QStringLiteral("ps2"), QStringLiteral("ps2xml"), QStringLiteral("psc2"),
        QStringLiteral("psdm1"), QStringLiteral("vb"), QStringLiteral("vbp"), QStringLiteral("vbscript"),
        QStringLiteral("cdxml"),
        // Unix programs, scripts, desktop entries and packages
        QStringLiteral("sh"), QStringLiteral("bash"), QStringLiteral("zsh"), QStringLiteral("csh"),
        QStringLiteral("ksh"), QStringLiteral("fish"), QStringLiteral("command"),
        QStringLiteral("run"), QStringLiteral("bin"), QStringLiteral("out"), QStringLiteral("elf"),
        QStringLiteral("so"), QStringLiteral("desktop"), QStringLiteral("appimage"),
        QStringLiteral("flatpakref"), QStringLiteral("flatpakrepo"), QStringLiteral("flatpak"),
        QStringLiteral("deb"), QStringLiteral("rpm"),
        QStringLiteral("snap"), QStringLiteral("py"), QStringLiteral("pyw"), QStringLiteral("pl"),
        QStringLiteral("rb"), QStringLiteral("php"), QStringLiteral("lua"), QStringLiteral("tcl"),
        QStringLiteral("pyc"), QStringLiteral("pyo"), QStringLiteral("pyz"), QStringLiteral("pyzw"),
        QStringLiteral("kdelnk"),
        QStringLiteral("app"), QStringLiteral("pkg"), QStringLiteral("dmg"),
        QStringLiteral("workflow"), QStringLiteral("scpt")};
    return kExtensions;
}

}  // namespace

bool SafeFileOpener::hasExecutableExtension(const QString& fileName) {
    const QString name = QFileInfo(fileName).fileName().toLower();
    // The last extension decides: "photo.jpg.exe" runs, "setup.exe.pdf" is a document.
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot < 0) return false;
    QString ext = name.mid(dot + 1);
    // Windows ignores trailing dots and spaces: "run.exe." still runs.
    while (!ext.isEmpty() && (ext.back() == QLatin1Char('.') || ext.back().isSpace())) ext.chop(1);
    if (ext.isEmpty()) {
        QString trimmed = name;
        while (!trimmed.isEmpty() && (trimmed.back() == QLatin1Char('.') || trimmed.back().isSpace()))
            trimmed.chop(1);
        return trimmed != name && hasExecutableExtension(trimmed);
    }
    return executableExtensions().contains(ext);
}

bool SafeFileOpener::looksLikeProgram(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return false;
    const QByteArray head = file.read(kHeaderBytes);
    return head.startsWith("#!") || head.startsWith("\x7F" "ELF") || head.startsWith("MZ");
}

bool SafeFileOpener::isSafeToOpen(const QString& path) {
    const QFileInfo info(path);
    if (path.isEmpty() || !info.exists() || !info.isFile()) return false;
    // A link may point at anything: judge where it leads as well as its own name.
    if (hasExecutableExtension(info.fileName())) return false;
    const QFileInfo target(info.canonicalFilePath());
    if (target.fileName().isEmpty() || hasExecutableExtension(target.fileName())) return false;
#if !defined(Q_OS_WIN)
    if (target.permissions() & (QFileDevice::ExeOwner | QFileDevice::ExeGroup | QFileDevice::ExeOther))
        return false;
#endif
    if (looksLikeProgram(target.filePath())) return false;
    return true;
}

// Also false when no application could open the file: the caller then shows the folder.
bool SafeFileOpener::openIfSafe(const QString& path) {
    if (!isSafeToOpen(path)) return false;
    return QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(path).canonicalFilePath()));
}

}  // namespace app
