/*
 * Runs the updater end to end on a POSIX host: a ZIP is written and signed in a temporary folder,
 * the updater checks and stages it, and a callback in env_ receives the script launch. The
 * fixture's own callback only records the script and its arguments, so the staging, refusal and
 * lock tests look at the files, the log and the returned message. The last table replaces that
 * callback and really runs the script through /bin/sh, with a live process standing in for the old
 * program. The package and env_ have to be in place before install(), because that call hands both
 * to the updater.
 */
#include <gtest/gtest.h>

#include <openssl/evp.h>
#include <zip.h>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <map>
#include <memory>
#include <vector>

#include "core/i18n/i18n.h"
#include "core/update/installer/updater_script.h"
#include "core/update/update_package_extractor.h"
#include "core/update/windows_updater.h"
#include "tests/support/await.h"

namespace {

using app::UpdateEnvironment;
using app::WindowsUpdater;
using app::WindowsUpdateResult;

// Octal Unix modes: the leading 0120000 marks a symbolic link and 0100000 a regular file, and the
// last three digits are the permissions. A link entry keeps its target path as its data.
constexpr unsigned kUnixLinkMode = 0120777;
constexpr unsigned kUnixExecutableMode = 0100755;

// One archive member. A name that ends in '/' is written as a folder and its data is ignored.
struct Entry {
    std::string name;
    QByteArray data;
    unsigned unixMode = 0;  // 0: no Unix attributes
};

// Writes the entries in the given order and replaces an archive already at the path. A failed
// ASSERT leaves only this function, so the calling test runs on with the failure recorded.
void writeZip(const QString& path, const std::vector<Entry>& entries) {
    int error = 0;
    zip_t* archive = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    ASSERT_NE(archive, nullptr);
    for (const Entry& entry : entries) {
        zip_int64_t index;
        if (!entry.name.empty() && entry.name.back() == '/') {
            index = zip_dir_add(archive, entry.name.c_str(), ZIP_FL_ENC_UTF_8);
        } else {
            // The last argument 0 leaves the buffer with the caller. libzip reads it only in
            // zip_close, so entries must stay alive and unchanged until then, which the reference
            // parameter gives.
            zip_source_t* source = zip_source_buffer(archive, entry.data.constData(), entry.data.size(), 0);
            index = zip_file_add(archive, entry.name.c_str(), source, ZIP_FL_ENC_UTF_8);
        }
        ASSERT_GE(index, 0) << entry.name;
        if (entry.unixMode) {
            // The Unix mode lives in the upper 16 bits of the external attributes, and readers
            // take it as a mode only when the entry names Unix as its system. 0100755 is 0x81ED,
            // so the stored value is 0x81ED0000.
            zip_file_set_external_attributes(archive, static_cast<zip_uint64_t>(index), 0, ZIP_OPSYS_UNIX,
                                             entry.unixMode << 16);
        }
    }
    // libzip writes the archive here. Until this call succeeds there is no finished file to sign
    // or install.
    ASSERT_EQ(zip_close(archive), 0);
}

// An Ed25519 key pair made anew for each instance, so a signature from one instance does not
// verify against the public key of another. The foreign signature case rests on this.
class SigningKey {
public:
    SigningKey() : key_(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"), &EVP_PKEY_free) {}
    // Gives the 32 raw key bytes as Base64, 44 characters long, which is the form the fixture puts
    // into env_.publisherKey.
    QByteArray publicKeyBase64() const {
        unsigned char raw[32];
        size_t size = sizeof raw;
        EVP_PKEY_get_raw_public_key(key_.get(), raw, &size);
        return QByteArray(reinterpret_cast<const char*>(raw), int(size)).toBase64();
    }
    // Signs the whole buffer in one call and returns the 64 raw signature bytes. writePackage
    // turns them into Base64 for the .sig file.
    QByteArray sign(const QByteArray& data) const {
        std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
        // The digest argument stays null because Ed25519 hashes internally, and OpenSSL refuses a
        // digest for it. For the same reason the data goes through the one-shot EVP_DigestSign and
        // not through update calls.
        EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, key_.get());
        unsigned char signature[64];
        size_t size = sizeof signature;
        EVP_DigestSign(context.get(), signature, &size, reinterpret_cast<const unsigned char*>(data.constData()),
                       static_cast<size_t>(data.size()));
        return QByteArray(reinterpret_cast<const char*>(signature), int(size));
    }

private:
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key_;
};

// A file that cannot be opened reads as empty, the same as a file with no content. Tests that care
// whether a file is there ask QFile::exists instead.
QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Creates the parent folders first, so tests can write into folders that are not there yet. Old
// content is truncated, and the data reaches the disk when the QFile goes out of scope.
void writeFile(const QString& path, const QByteArray& data) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(data);
}

// A program folder, a temporary folder and a package beside them, all in one throw-away folder.
class WindowsUpdaterTest : public testing::Test {
protected:
    // Lays out the old installation and an environment that leads to a successful install. A test
    // then changes only the part it is about. The temporary folder is named here but not created.
    void SetUp() override {
        ASSERT_TRUE(root_.isValid());
        programFolder_ = root_.filePath("app");
        writeFile(programFolder_ + "/quenlo", "old program");
        writeFile(programFolder_ + "/data/app.so", "old library");
        // The host kind decides which script is written. With Posix it is quenlo_updater.sh, which
        // the script tests can run with /bin/sh.
        env_.host = app::installer::HostKind::Posix;
        env_.exePath = programFolder_ + "/quenlo";
        env_.tempFolder = root_.filePath("tmp");
        // Only the second value is set. The tests expect the per-user fallback folder below it, at
        // xdg/Tavrin.
        env_.layoutEnvironment = {std::nullopt, root_.filePath("xdg").toStdString(), std::nullopt};
        // An invented process id that is looked for in the lock file and the script arguments. The
        // script tests replace it with the id of a real process, since the script they run ends a
        // process by this id.
        env_.pid = 4242;
        env_.publisherKey = publisher_.publicKeyBase64();
        // Keeps what the updater wanted to start and starts nothing. The return value plays the
        // outcome: nullopt for a started script, a text for the reason it failed.
        env_.startScript = [this](const QString& script, const QStringList& arguments) -> std::optional<QString> {
            startedScript_ = script;
            startedArguments_ = arguments;
            return startError_;
        };
        packagePath_ = root_.filePath("quenlo_update_88.zip");
    }

    // Four entries that differ in kind: a program with a Unix mode, a folder, a name with a
    // backslash, and a nested file whose folder has no entry of its own. The program is a shell
    // script that writes its arguments to a file named started beside itself, so a test can see
    // which copy ran and with what.
    std::vector<Entry> goodPackage() const {
        return {{"quenlo", "#!/bin/sh\necho \"$@\" > \"$(dirname \"$0\")/started\"\n", kUnixExecutableMode},
                {"data/", {}},
                {"data\\app.so", "new library"},
                {"data/flutter_assets/AssetManifest.json", "{}"}};
    }

    // Signs the bytes as they lie on disk, so the archive has to be written first. A null signer
    // leaves the package without a .sig file.
    void writePackage(const std::vector<Entry>& entries, const SigningKey* signer) {
        writeZip(packagePath_, entries);
        if (signer) writeFile(packagePath_ + ".sig", signer->sign(readFile(packagePath_)).toBase64());
    }

    // Waits for the updater's coroutine to end and returns its result. A test can call it more
    // than once, as the failed start test does.
    WindowsUpdateResult install() { return testing_support::await(WindowsUpdater::run(packagePath_, env_)); }

    QString tempPath(const char* name) const { return env_.tempFolder + "/" + name; }
    QString lockPath() const { return tempPath("quenlo_update.lock"); }
    QString staging() const { return tempPath("quenlo_update/staging"); }
    // The updater's own log. The script gets a different one, quenlo_updater.log, as its third
    // argument.
    QString appLog() const { return QString::fromUtf8(readFile(tempPath("quenlo_updater_lumet.log"))); }

    QTemporaryDir root_;
    QString programFolder_;
    QString packagePath_;
    SigningKey publisher_;
    UpdateEnvironment env_;
    QString startedScript_;
    QStringList startedArguments_;
    // Empty means the start succeeds. A text makes the recorded start report that text as its
    // error.
    std::optional<QString> startError_;
};

// The plain good case, checked from the result down to the staged files, the marker, the lock and
// the log.
TEST_F(WindowsUpdaterTest, StagesASignedPackageAndStartsTheScript) {
    writePackage(goodPackage(), &publisher_);
    const WindowsUpdateResult result = install();

    ASSERT_TRUE(result.ok) << result.message.value_or("").toStdString() << "\n" << appLog().toStdString();
    EXPECT_EQ(result.message, std::nullopt);
    EXPECT_EQ(startedScript_, tempPath("quenlo_updater.sh"));
    const QString fallback = root_.filePath("xdg/Tavrin");
    // The script reads its arguments by position: staging folder, target folder, script log,
    // program name, lock file, fallback folder, process id, backup folder and the path of the
    // running program. A change of order here has to go together with a change in the script.
    EXPECT_EQ(startedArguments_, (QStringList{staging(), programFolder_, tempPath("quenlo_updater.log"), "quenlo",
                                              lockPath(), fallback, "4242", tempPath("quenlo_update/backup"),
                                              env_.exePath}));
    // The program folder holds files the package may not know: copied over, not mirrored.
    const auto expectedScript = app::installer::UpdaterScript::posixShell(
        {app::installer::CopyMode::CopyOver, app::installer::CopyMode::Mirror});
    // Compared with the generator's own output, so this line fixes which copy modes were chosen
    // and not the wording of the script. The program folder has no marker, hence CopyOver for the
    // target. The fallback gets Mirror.
    EXPECT_EQ(readFile(startedScript_).toStdString(), expectedScript);
    EXPECT_EQ(readFile(staging() + "/data/app.so"), "new library");
    // Without the execute bit the script could not start the new program.
    EXPECT_TRUE(QFileInfo(staging() + "/quenlo").isExecutable());
    // The marker names files only, with forward slashes: the entry "data\\app.so" appears as
    // data/app.so and the folder entry "data/" is left out. That gives three paths, while the log
    // counts four entries.
    EXPECT_EQ(readFile(staging() + "/quenlo_install.marker"),
              "installed by the updater of quenlo\nquenlo\ndata/app.so\ndata/flutter_assets/AssetManifest.json\n");
    // The lock stays for the script to remove.
    EXPECT_TRUE(readFile(lockPath()).contains(" pid=4242 exe=" + env_.exePath.toUtf8() + "\n"));
    const QString log = appLog();
    EXPECT_TRUE(log.contains("=== begin exe=" + env_.exePath + " zip=" + packagePath_));
    EXPECT_TRUE(log.contains("extracted 4 entries"));
    EXPECT_TRUE(log.contains("cmd updater started (target=" + programFolder_ + ", fallback=false), exiting"));
}

// The fallback is chosen before the script starts: the second argument, the target, is already the
// per-user folder. The script tests cover the other way there, where the target looks writable and
// the copy fails.
TEST_F(WindowsUpdaterTest, InstallsIntoTheFallbackWhenTheProgramFolderCannotBeWritten) {
    env_.exePath = root_.filePath("gone/quenlo");  // a folder nobody can write to: it is not there
    writePackage(goodPackage(), &publisher_);
    const WindowsUpdateResult result = install();
    ASSERT_TRUE(result.ok);
    // value(1) gives an empty string when no script was started, so a failure shows as a mismatch
    // and not as an index out of range.
    EXPECT_EQ(startedArguments_.value(1), root_.filePath("xdg/Tavrin"));
    EXPECT_TRUE(appLog().contains("WARN: app dir not writable, fallback to " + root_.filePath("xdg/Tavrin")));
    EXPECT_TRUE(appLog().contains("fallback=true"));
}

// One way to spoil a package, the translation key of the message the user gets, and a piece of
// text the log must hold.
struct RefusalCase {
    const char* label;
    std::vector<Entry> entries;  // empty: the fixture's good package
    // Publisher means a valid signature, so the refusal has to come from the entries. The other
    // values concern the signature, the key or the file itself, and their rows use the good
    // package.
    enum class Signature { Publisher, None, Foreign, Tampered, NoKeyConfigured, NotZip } signature;
    const char* messageKey;
    const char* logged;
};

class WindowsUpdaterRefusal : public WindowsUpdaterTest, public testing::WithParamInterface<RefusalCase> {};

// The package is written and signed first and spoiled afterwards, because a change made before
// signing would simply be signed along. Whatever the reason for the refusal, no script starts, the
// lock is gone and the old library is untouched.
TEST_P(WindowsUpdaterRefusal, RefusesWithAClearMessageAndReleasesTheLock) {
    const RefusalCase& c = GetParam();
    const std::vector<Entry> entries = c.entries.empty() ? goodPackage() : c.entries;
    using S = RefusalCase::Signature;
    // A valid key pair that is not the one configured in env_.publisherKey.
    const SigningKey stranger;
    writePackage(entries, c.signature == S::Foreign ? &stranger : c.signature == S::None ? nullptr : &publisher_);
    if (c.signature == S::Tampered) {
        QByteArray bytes = readFile(packagePath_);
        // XOR with a value other than zero always changes the byte: 0x00 becomes 0x55, and 0x55
        // becomes 0x00. The .sig file keeps the signature of the old bytes.
        bytes[bytes.size() / 2] = char(bytes[bytes.size() / 2] ^ 0x55);
        writeFile(packagePath_, bytes);
    }
    // The package itself stays correctly signed. Only the key to check it with is missing, which
    // has a message of its own, update.cannotVerify.
    if (c.signature == S::NoKeyConfigured) env_.publisherKey.clear();
    if (c.signature == S::NotZip) {
        writeFile(packagePath_, "not an archive");
        writeFile(packagePath_ + ".sig", publisher_.sign("not an archive"));
    }

    const WindowsUpdateResult result = install();
    EXPECT_FALSE(result.ok) << c.label;
    EXPECT_EQ(result.message, app::tr(c.messageKey)) << c.label;
    // A lock left behind would make the next attempt fail with update.inProgress until it had gone
    // stale.
    EXPECT_FALSE(QFile::exists(lockPath())) << c.label;
    EXPECT_TRUE(startedScript_.isEmpty()) << c.label;
    EXPECT_TRUE(appLog().contains(c.logged)) << c.label << "\n" << appLog().toStdString();
    // Nothing of the program folder changed.
    EXPECT_EQ(readFile(programFolder_ + "/data/app.so"), "old library");
}

// In the rows with a forbidden name or a link, quenlo stands at the root, so the refusal cannot
// come from a missing program. Each of them is signed by the publisher: a valid signature does not
// excuse a bad entry.
INSTANTIATE_TEST_SUITE_P(
    Table, WindowsUpdaterRefusal,
    testing::Values(
        RefusalCase{"parent segment", {{"quenlo", "x"}, {"../escape", "x"}}, RefusalCase::Signature::Publisher,
                    "update.badPackage", "ERROR: entry \"../escape\" refused: '..' segment"},
        RefusalCase{"drive letter", {{"quenlo", "x"}, {"C:\\evil.dll", "x"}}, RefusalCase::Signature::Publisher,
                    "update.badPackage", "':' in name"},
        RefusalCase{"absolute", {{"quenlo", "x"}, {"/etc/cron.d/x", "x"}}, RefusalCase::Signature::Publisher,
                    "update.badPackage", "absolute path"},
        RefusalCase{"link entry", {{"quenlo", "x"}, {"data/app.so", "/etc/passwd", kUnixLinkMode}},
                    RefusalCase::Signature::Publisher, "update.badPackage", "link entry"},
        RefusalCase{"device name", {{"quenlo", "x"}, {"data/NUL.txt", "x"}}, RefusalCase::Signature::Publisher,
                    "update.badPackage", "device name"},
        RefusalCase{"program not at the root", {{"sub/quenlo", "x"}}, RefusalCase::Signature::Publisher,
                    "update.badPackage", "ERROR: quenlo missing after extract"},
        RefusalCase{"not an archive", {}, RefusalCase::Signature::NotZip, "update.badPackage", "not a ZIP archive"},
        RefusalCase{"unsigned", {}, RefusalCase::Signature::None, "update.untrustedPackage",
                    "quenlo_update_88.zip.sig missing: "},
        RefusalCase{"foreign signature", {}, RefusalCase::Signature::Foreign, "update.untrustedPackage",
                    "ERROR: signature: the signature does not match"},
        RefusalCase{"changed after signing", {}, RefusalCase::Signature::Tampered, "update.untrustedPackage",
                    "ERROR: signature: the signature does not match"},
        RefusalCase{"no publisher key", {}, RefusalCase::Signature::NoKeyConfigured, "update.cannotVerify",
                    "ERROR: no publisher key configured"}));

// The two good entries come before the bad one, so an extractor that wrote entries as it met them
// and then gave up would leave files behind.
TEST_F(WindowsUpdaterTest, RefusedNamesLeaveNothingInTheStagingFolder) {
    writePackage({{"quenlo", "x"}, {"data/app.so", "x"}, {"../escape", "x"}}, &publisher_);
    EXPECT_FALSE(install().ok);
    EXPECT_TRUE(QDir(staging()).isEmpty());
    // Seen from tmp/quenlo_update/staging, the name "../escape" would land one level up, at this
    // path.
    EXPECT_FALSE(QFile::exists(root_.filePath("tmp/quenlo_update/escape")));
}

// The age given to a lock file that is already there, and whether an update started now must give
// way to it.
struct LockCase {
    int ageSeconds;
    bool blocked;
};

class WindowsUpdaterLock : public WindowsUpdaterTest, public testing::WithParamInterface<LockCase> {};

// The age of the lock comes from its modification time, which the test sets back. The content
// "other run\n" then shows whether the lock was left alone or written anew.
TEST_P(WindowsUpdaterLock, AnotherRunsLockBlocksForTenMinutes) {
    writePackage(goodPackage(), &publisher_);
    writeFile(lockPath(), "other run\n");
    QFile lock(lockPath());
    // Opened only after writeFile has finished, since writing would set the modification time to
    // now again. setFileTime needs an open file.
    ASSERT_TRUE(lock.open(QIODevice::ReadWrite));
    ASSERT_TRUE(lock.setFileTime(QDateTime::currentDateTime().addSecs(-GetParam().ageSeconds),
                                 QFileDevice::FileModificationTime));
    lock.close();

    const WindowsUpdateResult result = install();
    if (GetParam().blocked) {
        EXPECT_EQ(result.message, app::tr("update.inProgress"));
        EXPECT_EQ(readFile(lockPath()), "other run\n");  // the other run's lock stays
        EXPECT_TRUE(appLog().contains("ERROR: another update in progress (lock age "));
    } else {
        EXPECT_TRUE(result.ok);
        // The log gives whole minutes, rounded down: 602 seconds are logged as 10min and 3600
        // seconds as 60min.
        EXPECT_TRUE(appLog().contains("stale lock (" + QString::number(GetParam().ageSeconds / 60) + "min), taking over"));
        EXPECT_TRUE(readFile(lockPath()).contains(" pid=4242 "));
    }
}

// The two middle rows enclose the limit of 600 seconds. 595 still blocks and leaves five seconds
// for the test to run before the lock would count as stale; 602 is already past it.
INSTANTIATE_TEST_SUITE_P(Table, WindowsUpdaterLock,
                         testing::Values(LockCase{5, true}, LockCase{9 * 60 + 55, true}, LockCase{10 * 60 + 2, false},
                                         LockCase{3600, false}));

// One error text gets the message about administrator rights, the other is passed on inside a
// general message. The second install() follows at once and can reach the start only because the
// first one released its lock.
TEST_F(WindowsUpdaterTest, AFailedStartReleasesTheLockAndNamesTheCause) {
    writePackage(goodPackage(), &publisher_);
    startError_ = QStringLiteral("CreateProcess: Access is denied.");
    WindowsUpdateResult result = install();
    EXPECT_EQ(result.message, app::tr("update.noWritePermissionAdmin"));
    EXPECT_FALSE(QFile::exists(lockPath()));

    startError_ = QStringLiteral("no interpreter");
    result = install();
    EXPECT_EQ(result.message, app::tr("update.componentStartFailed", {QStringLiteral("no interpreter")}));
    EXPECT_FALSE(QFile::exists(lockPath()));
    EXPECT_TRUE(appLog().contains("ERROR: no interpreter"));
}

// A full disk, met through /dev/full: a staged file or the script cut short would install a broken
// program, so the install is refused with a clear message and no script runs.
TEST_F(WindowsUpdaterTest, AFullDiskRefusesTheInstall) {
    // Extraction: a small entry fits a write buffer, so only the flush at close meets the full
    // disk.
    const QString staging = root_.filePath("staging");
    // The extractor is called directly in this half, with a staging folder of its own beside the
    // updater's.
    ASSERT_TRUE(QDir().mkpath(staging + "/data"));
    // Writes to /dev/full fail with "no space left on device". The link sits where the entry
    // "data\\app.so" is unpacked, so that one file meets a full disk while the others do not.
    ASSERT_TRUE(QFile::link("/dev/full", staging + "/data/app.so"));
    writeZip(packagePath_, goodPackage());
    const app::UpdatePackageExtractor::Result extracted = app::UpdatePackageExtractor::extract(
        readFile(packagePath_), staging, app::installer::HostKind::Posix);
    EXPECT_FALSE(extracted.ok);
    // The archive is fine, so the failure must not be blamed on the package. The caller needs
    // diskFull to choose the right message.
    EXPECT_FALSE(extracted.badPackage);
    EXPECT_TRUE(extracted.diskFull);
    EXPECT_TRUE(extracted.error.contains("app.so")) << extracted.error.toStdString();

    // The script.
    writePackage(goodPackage(), &publisher_);
    // The link below needs its folder, and SetUp only names the temporary folder.
    QDir().mkpath(env_.tempFolder);
    // This time staging works, and the script file is what cannot be written.
    ASSERT_TRUE(QFile::link("/dev/full", tempPath("quenlo_updater.sh")));
    const WindowsUpdateResult result = install();
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.message, app::tr("update.diskFull"));
    EXPECT_TRUE(startedScript_.isEmpty());
    EXPECT_FALSE(QFile::exists(lockPath()));
    EXPECT_TRUE(appLog().contains("quenlo_updater.sh")) << appLog().toStdString();
}

// The script itself, run with the shell on the staged package: the program folder is mirrored only
// where the marker says it is ours; a failed copy falls back to the per-user folder.
struct ScriptCase {
    const char* label;
    // Puts the marker into the program folder beforehand. With it the folder is mirrored, without
    // it the package is copied over what is there.
    bool markedBefore;
    bool blockTarget;    // the copy into the program folder fails part-way
    bool blockFallback;  // so does the one into the fallback folder
    // Which copy of the new program has to run at the end. Nothing stands for the case where
    // neither folder could be filled.
    enum class Started { Target, Fallback, Nothing } started;
    // Whether notes/user.txt, a file the package does not know, is still there. A successful
    // mirror removes it, while a plain copy or a restored folder keeps it.
    bool strayFileKept;
    bool idReused = false;  // the old program has gone and another program holds its id
};

// Every entry below |root| with its content ("<dir>" for folders).
std::map<QString, QByteArray> folderSnapshot(const QString& root) {
    std::map<QString, QByteArray> entries;
    // Hidden entries are included, so a dot file that the script left behind would show up as a
    // difference.
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // Paths relative to the root make the keys of two snapshots of one folder comparable.
        entries[QDir(root).relativeFilePath(path)] =
            it.fileInfo().isDir() ? QByteArray("<dir>") : readFile(path);
    }
    return entries;
}

class WindowsUpdaterScript : public WindowsUpdaterTest, public testing::WithParamInterface<ScriptCase> {};

// Here install() runs the real script to its end inside the startScript callback. The checks then
// follow its steps: the old process, the lock, the program folder, and at last the folder the new
// program was started from.
TEST_P(WindowsUpdaterScript, InstallsWhereItMayThenStartsTheNewProgram) {
    const ScriptCase& c = GetParam();
    writeFile(programFolder_ + "/notes/user.txt", "not ours");
    if (c.markedBefore) writeFile(programFolder_ + "/quenlo_install.marker", "installed by the updater of quenlo\n");
    writePackage(goodPackage(), &publisher_);
    const QString fallback = root_.filePath("xdg/Tavrin");

    // Stands for this process, which the script ends by id while that id still runs the program:
    // a program of its own image, or one that took over a reused id.
    const QString sleepTool = QStandardPaths::findExecutable("sleep");
    ASSERT_FALSE(sleepTool.isEmpty());
    // QFile::copy does not overwrite, so the fixture's "old program" has to go first.
    ASSERT_TRUE(QFile::remove(env_.exePath));
    ASSERT_TRUE(QFile::copy(sleepTool, env_.exePath));
    QProcess oldProgram;
    // Thirty seconds outlast the five second waits below, so a process found ended was ended by
    // the script. Started from sleepTool, the process has an image other than env_.exePath, which
    // is how a reused id looks to the script.
    oldProgram.start(c.idReused ? sleepTool : env_.exePath, {"30"});
    ASSERT_TRUE(oldProgram.waitForStarted());
    // The id becomes a script argument, so it has to be set before install().
    env_.pid = oldProgram.processId();
    std::map<QString, QByteArray> before;
    env_.startScript = [&](const QString& script,
                           const QStringList& arguments) -> std::optional<QString> {
        // A folder where the package has a file: cp cannot replace it, after a mirror has already
        // removed what the package lacks.
        if (c.blockTarget) {
            // The file has to go before a folder of the same name can take its place.
            QFile::remove(programFolder_ + "/data/app.so");
            writeFile(programFolder_ + "/data/app.so/inside", "old part");
        }
        if (c.blockFallback) writeFile(fallback, "a file where the folder should be");
        // Taken after the obstacles are set up and right before the script runs, so a later
        // difference is the script's own doing.
        before = folderSnapshot(programFolder_);
        QStringList all{script};
        all += arguments;
        // execute waits for the script, so its copying is over when install() returns. A nonzero
        // exit code counts as a failed start.
        if (QProcess::execute("/bin/sh", all) != 0) return QStringLiteral("script failed");
        return std::nullopt;
    };

    // This holds in the last row too: when both copies fail, the script still exits with 0 after
    // cleaning up.
    ASSERT_TRUE(install().ok) << appLog().toStdString();
    if (c.idReused) {
        EXPECT_EQ(oldProgram.state(), QProcess::Running)
            << c.label << ": another program was ended";
        oldProgram.kill();
        oldProgram.waitForFinished(5000);
    } else {
        oldProgram.waitForFinished(5000);
        EXPECT_EQ(oldProgram.state(), QProcess::NotRunning) << c.label;
        // QProcess reports CrashExit for a process ended by a signal. A sleep that ran its full
        // time would give NormalExit.
        EXPECT_EQ(oldProgram.exitStatus(), QProcess::CrashExit)
            << c.label;  // ended by the script's signal
    }
    EXPECT_FALSE(QFile::exists(lockPath())) << c.label;
    if (c.blockTarget) {
        // The copy that failed half-way was taken back: the old program is whole.
        EXPECT_EQ(folderSnapshot(programFolder_), before) << c.label;
    }
    EXPECT_EQ(QFile::exists(programFolder_ + "/notes/user.txt"), c.strayFileKept) << c.label;

    const QString startedIn = c.started == ScriptCase::Started::Fallback ? fallback : programFolder_;
    if (c.started == ScriptCase::Started::Nothing) {
        // The new program runs on its own after the script has ended, so a wrong start would show
        // only after a moment.
        QTest::qWait(500);
        EXPECT_FALSE(QFile::exists(programFolder_ + "/started")) << c.label;
        EXPECT_FALSE(QFile::exists(fallback + "/started")) << c.label;
        return;
    }
    EXPECT_EQ(readFile(startedIn + "/data/app.so"), "new library") << c.label;
    // The marker goes only where the folder was ours already or is new.
    EXPECT_EQ(QFile::exists(startedIn + "/quenlo_install.marker"),
              c.markedBefore || c.started == ScriptCase::Started::Fallback)
        << c.label;
    // The program writes this file some time after the script has returned, hence the wait. The
    // content is the argument the script passed, with the newline that echo adds.
    EXPECT_TRUE(testing_support::waitUntil(
        [&] { return readFile(startedIn + "/started") == "--enable-software-rendering\n"; },
        std::chrono::milliseconds(5000)))
        << c.label;
}

// In the row "marked, mirror fails" the mirror has already removed the stray file when the copy
// fails, so finding it afterwards proves that the backup was put back. In the row "marked:
// mirrored" the same file stays removed.
INSTANTIATE_TEST_SUITE_P(Table, WindowsUpdaterScript,
                         testing::Values(ScriptCase{"marked: mirrored", true, false, false,
                                                    ScriptCase::Started::Target, false},
                                         ScriptCase{"unmarked: copied over", false, false, false,
                                                    ScriptCase::Started::Target, true},
                                         ScriptCase{"target fails: fallback", false, true, false,
                                                    ScriptCase::Started::Fallback, true},
                                         ScriptCase{"marked, mirror fails: restored, fallback",
                                                    true, true, false,
                                                    ScriptCase::Started::Fallback, true},
                                         ScriptCase{"id reused: left running", true, false, false,
                                                    ScriptCase::Started::Target, false, true},
                                         ScriptCase{"both fail: nothing started", false, true, true,
                                                    ScriptCase::Started::Nothing, true}));

}  // namespace
