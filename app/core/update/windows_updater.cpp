/*
 * Prepares the installation of a downloaded package and hands the rest to a script that outlives
 * this code. run() moves the blocking work to a worker thread, where _prepare() takes a lock file,
 * unpacks the package into a staging folder, verifies it, picks the target folder, then writes and
 * starts the script. Each step returns early with an Outcome, which run() turns into a translated
 * message. The order matters: no script is written before the package is verified, and the lock
 * stays behind only when the script has started.
 */
#include "core/update/windows_updater.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QtConcurrent/QtConcurrentRun>
#include <qcorofuture.h>

#include <chrono>
#include <filesystem>
#include <system_error>

#include "core/i18n/i18n.h"
#include "core/update/installer/install_target.h"
#include "core/update/installer/package_entry_rules.h"
#include "core/update/installer/permission_error.h"
#include "core/update/installer/update_lock_rules.h"
#include "core/update/installer/updater_script.h"
#include "core/update/staged_file_writer.h"
#include "core/update/update_package_extractor.h"
#include "core/update/update_signature_ed25519.h"
#include "engine/storage/private_files.h"

#ifdef Q_OS_WIN
#include "core/update/installer/publisher_rules.h"
#include "core/update/installer/win32/authenticode_verifier.h"
#endif

namespace app {

using installer::HostKind;

namespace {
// Each value but None stands for one translated message in run(), so a new value needs its case
// there.
enum class Failure {
    None,
    InProgress,
    BadPackage,
    Untrusted,
    CannotVerify,
    DirNotWritable,
    NonAsciiScript,
    DiskFull,
    Permission,
    Component
};
}  // namespace

// What the worker hands back to run(). The detail reaches the user only for Component; the other
// failures have a fixed text, and their reason goes to the log.
struct WindowsUpdater::Outcome {
    Failure failure = Failure::None;
    QString detail;
};

namespace {

constexpr int kProbeBytes = 2;  // "MZ"

// The application log: one time-stamped line each; failures to write it are ignored.
class UpdateLog {
public:
    explicit UpdateLog(QString path) : path_(std::move(path)) {}
    void write(const QString& text) const {
        QFile file(path_);
        // The file is opened and closed for each line, so a line doesn't wait in a buffer of this
        // process, which the update is about to end. Append keeps the lines already there.
        if (!engine::private_files::open(file, QIODevice::WriteOnly | QIODevice::Append)) return;
        const QString line = QDateTime::currentDateTime().toString(Qt::ISODateWithMs) + QLatin1Char(' ') + text + QLatin1Char('\n');
        file.write(line.toUtf8());
    }

private:
    QString path_;
};

// Removes this run's lock on every way out but success, where the script removes it.
class LockRelease {
public:
    // Construct this only once the lock file is this run's own: the destructor removes whatever
    // lies at the path, so an earlier guard would delete the lock of another run when that one
    // blocks the update.
    explicit LockRelease(QString path) : path_(std::move(path)) {}
    ~LockRelease() {
        if (!released_) QFile::remove(path_);
    }
    // A copy would remove the file a second time, at the end of its own scope.
    LockRelease(const LockRelease&) = delete;
    LockRelease& operator=(const LockRelease&) = delete;
    void release() { released_ = true; }

private:
    QString path_;
    bool released_ = false;
};

// Goes through wide characters on Windows, so names outside the local code page survive; elsewhere
// it uses Qt's encoding for file names.
std::filesystem::path fsPath(const QString& path) {
#ifdef Q_OS_WIN
    return std::filesystem::path(path.toStdWString());
#else
    return std::filesystem::path(QFile::encodeName(path).toStdString());
#endif
}

QString qs(const std::string& text) { return QString::fromStdString(text); }

// Collects what the choice of copy mode rests on. A missing folder counts as empty, while one that
// holds nothing but a hidden or system file does not.
installer::FolderState folderState(const QString& folder) {
    const QDir dir(folder);
    installer::FolderState state;
    state.exists = dir.exists();
    state.empty = !state.exists || dir.isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    state.hasMarker = QFileInfo(dir.filePath(QString::fromLatin1(installer::PackageEntryRules::kMarkerName.data(),
                                                                 int(installer::PackageEntryRules::kMarkerName.size()))))
                          .isFile();
    return state;
}

#ifdef Q_OS_WIN
bool startsLikeExecutable(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return false;
    return installer::PackageEntryRules::startsLikeExecutable(file.read(kProbeBytes).toStdString());
}

// None when every executable file of the staged package carries the running program's publisher's
// trusted signature; else the failure and the reason.
std::optional<std::pair<Failure, QString>> checkAuthenticode(const QString& staging) {
    // Without a signer of the running program there is nothing to compare the package with, so
    // this ends as CannotVerify before a file is looked at.
    const auto running = installer::AuthenticodeVerifier::runningProgramSigner();
    if (!running) return std::pair{Failure::CannotVerify, QStringLiteral("the running program carries no signature")};
    std::vector<installer::SignatureCheck> checks;
    QDirIterator files(staging, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    const QDir root(staging);
    while (files.hasNext()) {
        const QString path = files.next();
        const QString name = root.relativeFilePath(path);
        // The name is tested first, which spares opening the file. The first bytes catch an
        // executable under another name, such as a data.bin that begins with MZ; files that match
        // neither way need no signature.
        if (!installer::PackageEntryRules::isExecutableName(name.toStdString()) && !startsLikeExecutable(path)) continue;
        checks.push_back(installer::AuthenticodeVerifier::check(QDir::toNativeSeparators(path).toStdString(), name.toStdString()));
    }
    if (const auto refusal = installer::PublisherRules::refusal(running, checks)) {
        return std::pair{Failure::Untrusted, qs(*refusal)};
    }
    return std::nullopt;
}
#endif

}  // namespace

QCoro::Task<WindowsUpdateResult> WindowsUpdater::run(QString zipPath) {
    UpdateEnvironment environment = UpdateEnvironment::current();
    const WindowsUpdateResult result = co_await run(std::move(zipPath), std::move(environment));
    co_return result;
}

QCoro::Task<WindowsUpdateResult> WindowsUpdater::run(QString zipPath, UpdateEnvironment environment) {
    // The worker gets its own copies, because it may still run after the coroutine frame with the
    // parameters is gone. The messages are translated after the await, not on the worker.
    QFuture<Outcome> work = QtConcurrent::run([zipPath, environment]() { return _prepare(zipPath, environment); });
    const Outcome outcome = co_await work;

    WindowsUpdateResult result;
    switch (outcome.failure) {
    case Failure::None: result.ok = true; break;
    case Failure::InProgress: result.message = app::tr("update.inProgress"); break;
    case Failure::BadPackage: result.message = app::tr("update.badPackage"); break;
    case Failure::Untrusted: result.message = app::tr("update.untrustedPackage"); break;
    case Failure::CannotVerify: result.message = app::tr("update.cannotVerify"); break;
    case Failure::DirNotWritable: result.message = app::tr("update.dirNotWritable"); break;
    case Failure::NonAsciiScript: result.message = app::tr("update.nonAsciiScript"); break;
    case Failure::DiskFull: result.message = app::tr("update.diskFull"); break;
    case Failure::Permission: result.message = app::tr("update.noWritePermissionAdmin"); break;
    case Failure::Component: result.message = app::tr("update.componentStartFailed", {outcome.detail}); break;
    }
    co_return result;
}

// Runs on the worker thread and reports through its return value alone. I/O errors leave through
// fail(), which sorts them by cause; decisions whose cause is already known leave through
// refuse().
WindowsUpdater::Outcome WindowsUpdater::_prepare(const QString& zipPath, const UpdateEnvironment& environment) {
    const HostKind host = environment.host;
    const installer::InstallLayout layout = installer::InstallLayout::make(
        host, environment.exePath.toStdString(), environment.tempFolder.toStdString(), environment.layoutEnvironment);
    const QString exe = qs(layout.exe);
    const QString exeName = qs(layout.exeName);
    const QString stagingFolder = qs(layout.stagingFolder);
    const QString lockFile = qs(layout.lockFile);
    // Follows the host given in the environment, not the system this was built for, and so matches
    // the paths of the layout.
    const QChar separator = QLatin1Char(installer::InstallLayout::separator(host));

    // Comes first because the lock and the script are written into this folder.
    engine::private_files::makeFolder(qs(layout.temp));
    const UpdateLog log(qs(layout.appLog));
    log.write(QStringLiteral("=== begin exe=") + exe + QStringLiteral(" zip=") + zipPath);

    const auto fail = [&log](const StepError& error) {
        log.write(QStringLiteral("ERROR: ") + error.text);
        // A full disk is tested before permissions, so an error that matches both is reported as
        // DiskFull. Whatever matches neither becomes Component, whose text the user sees.
        const Failure failure = error.diskFull              ? Failure::DiskFull
                                : _isPermissionError(error) ? Failure::Permission
                                                            : Failure::Component;
        return Outcome{failure, error.text};
    };
    // Writes a whole file of the installation; a full disk refuses the install.
    const auto writeWhole = [](const QString& path,
                               const QByteArray& bytes) -> std::optional<StepError> {
        // The calls stop at the first that fails, and the writer's error, system code and
        // disk-full flag then describe that step.
        StagedFileWriter writer(path);
        // The lock and the script are this user's alone, as the folder that holds them.
        if (writer.open() && writer.write(bytes) && writer.finish()) {
            engine::private_files::narrow(path);
            return std::nullopt;
        }
        return StepError{writer.error(), writer.osCode(), writer.diskFull()};
    };
    const auto refuse = [&log](Failure failure, const QString& reason) {
        // The reason goes to the log for diagnosis; the user gets the fixed message of the
        // failure.
        log.write(QStringLiteral("ERROR: ") + reason);
        return Outcome{failure, reason};
    };

    // Lock.
    const QFileInfo existingLock(lockFile);
    // A lock is judged by its modification time alone; its content is not read here. When it
    // blocks, the return comes before lockRelease exists, so the other run keeps its lock. An
    // older one is taken over by writing a new lock to the same path.
    if (existingLock.exists()) {
        const std::chrono::seconds age(existingLock.lastModified().secsTo(QDateTime::currentDateTime()));
        if (installer::UpdateLockRules::blocks(age)) {
            log.write(QStringLiteral("ERROR: another update in progress (lock age %1s)").arg(age.count()));
            return Outcome{Failure::InProgress, {}};
        }
        log.write(QStringLiteral("stale lock (%1min), taking over").arg(installer::UpdateLockRules::wholeMinutes(age)));
    }
    {
        const QByteArray content = (QDateTime::currentDateTime().toString(Qt::ISODate) + QStringLiteral(" pid=") +
                                    QString::number(environment.pid) + QStringLiteral(" exe=") + exe + QLatin1Char('\n'))
                                       .toUtf8();
        if (auto error = writeWhole(lockFile, content)) {
            // Whatever was made of the file is this run's, not another run's lock.
            QFile::remove(lockFile);
            return fail(*error);
        }
    }
    // From here on every return removes the lock, until release() is called at the end.
    LockRelease lockRelease(lockFile);

    // Staging.
    if (QFileInfo::exists(stagingFolder)) {
        // Leftovers of an earlier run would mix with the new package, and on Windows their
        // executables would be checked along with it. The error code form reports a failure
        // instead of throwing, so the slower cleaning by entry can follow.
        std::error_code removeError;
        std::filesystem::remove_all(fsPath(stagingFolder), removeError);
        if (removeError) {
            log.write(QStringLiteral("staging full delete failed, retrying per-entry: ") + qs(removeError.message()));
            _tryCleanDir(stagingFolder);
        }
    }
    // mkpath() also succeeds when the folder is still there, as after a cleaning that removed only
    // its contents.
    if (!QDir().mkpath(stagingFolder)) return fail({QStringLiteral("Cannot create folder ") + stagingFolder});

    QFile package(zipPath);
    if (!package.open(QIODevice::ReadOnly)) {
        return fail({QStringLiteral("Cannot read package ") + zipPath + QStringLiteral(": ") + package.errorString()});
    }
    // Held in memory as a whole: the Posix signature check and the extraction use this same
    // buffer, so the bytes that were verified are the bytes that get unpacked, even if the file
    // changes meanwhile.
    const QByteArray archive = package.readAll();
    package.close();

    // Without Authenticode the whole package carries the publisher's signature; nothing of it is
    // read before that holds.
    if (host == HostKind::Posix) {
        // An empty key refuses the update instead of skipping the check.
        if (environment.publisherKey.isEmpty()) {
            return refuse(Failure::CannotVerify, QStringLiteral("no publisher key configured, the package cannot be verified"));
        }
        // The signature lies beside the package under its full name: app.zip goes with
        // app.zip.sig. If it can't be opened, the package counts as untrusted.
        QFile signatureFile(zipPath + QStringLiteral(".sig"));
        if (!signatureFile.open(QIODevice::ReadOnly)) {
            return refuse(Failure::Untrusted, QStringLiteral("signature ") + signatureFile.fileName() +
                                                  QStringLiteral(" missing: ") + signatureFile.errorString());
        }
        const QByteArray signature = signatureFile.readAll();
        // verify() returns the problem, so an empty result means that the signature holds.
        if (const auto problem = UpdateSignatureEd25519::verify(archive, signature, environment.publisherKey)) {
            return refuse(Failure::Untrusted, QStringLiteral("signature: ") + *problem);
        }
    }

    const UpdatePackageExtractor::Result extracted = UpdatePackageExtractor::extract(archive, stagingFolder, host);
    // A faulty package is told apart from a failure to write it: the first is refused as such, the
    // second goes through fail() so that a full disk or missing rights get their own message.
    if (extracted.badPackage) return refuse(Failure::BadPackage, extracted.error);
    if (!extracted.ok) return fail({extracted.error, extracted.osCode, extracted.diskFull});
    log.write(QStringLiteral("extracted %1 entries").arg(extracted.entryCount));

    // The program must lie at the top of the package under the name the layout derived from the
    // running one; a copy in a subfolder doesn't count.
    if (!QFileInfo(stagingFolder + separator + exeName).isFile()) {
        return refuse(Failure::BadPackage, exeName + QStringLiteral(" missing after extract"));
    }
    if (host == HostKind::Posix) {
        // Packages made on Windows carry no Unix modes; the program must start all the same.
        QFile program(stagingFolder + separator + exeName);
        // Adds the execute bits for the owner and keeps the rest of the mode.
        program.setPermissions(program.permissions() | QFileDevice::ExeOwner | QFileDevice::ExeUser);
    }

    if (host == HostKind::Windows) {
#ifdef Q_OS_WIN
        // Authenticode signatures sit inside the files, so this check can only follow the
        // extraction. It still comes before the target is chosen, and a refused package gets no
        // further than staging.
        if (const auto refusal = checkAuthenticode(stagingFolder)) {
            return refuse(refusal->first, QStringLiteral("signature: ") + refusal->second);
        }
#else
        // A Windows host on another system can't be verified, so it is refused rather than let
        // through.
        return refuse(Failure::CannotVerify, QStringLiteral("signature: no Authenticode on this system"));
#endif
    }

    // Target folder.
    const auto writable = [](const std::string& folder) { return _dirWritable(qs(folder)); };
    // Unlike the plain probe above, this one also creates the folder when it is missing.
    // InstallTarget::choose() gets both and picks between the program's folder and the fallback.
    const auto ensureWritable = [](const std::string& folder) { return _ensureDirWritable(qs(folder)); };
    const installer::InstallTarget::Choice choice = installer::InstallTarget::choose(layout, writable, ensureWritable);
    const QString target = qs(choice.target);
    const QString fallbackFolder = qs(layout.fallbackFolder);
    if (!choice.ok) return refuse(Failure::DirNotWritable, QStringLiteral("neither appDir nor LOCALAPPDATA writable"));
    if (choice.fallbackUsed) log.write(QStringLiteral("WARN: app dir not writable, fallback to ") + target);

    // The script is given the target and the fallback folder, so a copy mode is worked out for
    // each from its present state.
    const installer::UpdaterScript::Modes modes{installer::InstallTarget::copyMode(folderState(target)),
                                                installer::InstallTarget::copyMode(folderState(fallbackFolder))};
    {
        // The marker can be written only after extraction, as it lists the extracted files. It has
        // the name that folderState() looks for in an installation folder.
        std::vector<std::string> manifest;
        for (const QString& file : extracted.files) manifest.push_back(file.toStdString());
        const QString marker =
            stagingFolder + separator + qs(std::string(installer::PackageEntryRules::kMarkerName));
        const QByteArray text = QByteArray::fromStdString(installer::InstallTarget::markerText(layout.exeName, manifest));
        if (const auto error = writeWhole(marker, text)) return fail(*error);
    }

    // Script.
    const std::string scriptText = host == HostKind::Windows ? installer::UpdaterScript::windowsBatch(modes)
                                                             : installer::UpdaterScript::posixShell(modes);
    // The script text depends only on the copy modes; paths travel as arguments. A folder name
    // with accented letters therefore doesn't trip this check, only a template that contains such
    // characters does. Their codes are logged as numbers.
    const std::vector<int> nonAscii = installer::UpdaterScript::nonAsciiCodes(scriptText);
    if (!nonAscii.empty()) {
        QStringList codes;
        for (int code : nonAscii) codes << QString::number(code);
        return refuse(Failure::NonAsciiScript, QStringLiteral("bat template has non-ascii chars: ") + codes.join(QLatin1Char(',')));
    }
    const QString scriptPath = qs(layout.script);
    {
        // Batch files need CRLF line ends for cmd to find labels reliably, while a carriage return
        // would break commands in a Posix shell, so only the batch text is converted.
        const QByteArray bytes = QByteArray::fromStdString(
            host == HostKind::Windows ? installer::UpdaterScript::toCrLf(scriptText) : scriptText);
        if (const auto error = writeWhole(scriptPath, bytes)) return fail(*error);
    }

    // The script receives these by position, so a change of order here needs the same change in
    // both script templates. There are nine, as many as a batch file can address directly, from %1
    // to %9.
    const QStringList arguments{stagingFolder,
                                target,
                                qs(layout.scriptLog),
                                exeName,
                                lockFile,
                                fallbackFolder,
                                QString::number(environment.pid),
                                qs(layout.backupFolder),
                                exe};
    if (!environment.startScript) return fail({QStringLiteral("no way to start the script")});
    // An engaged result is the start error. It goes through fail(), and the lock is then removed
    // because release() has not run yet.
    if (const auto startError = environment.startScript(scriptPath, arguments)) return fail({*startError});

    log.write(QStringLiteral("cmd updater started (target=") + target + QStringLiteral(", fallback=") +
              (choice.fallbackUsed ? QStringLiteral("true") : QStringLiteral("false")) + QStringLiteral("), exiting"));
    // The running script now owns the lock. Released any earlier, a failed start would leave the
    // lock behind and it could block the next attempt.
    lockRelease.release();
    return Outcome{Failure::None, {}};
}

bool WindowsUpdater::_isPermissionError(const StepError& error) {
    // Passes both the text and the system code, so a match can rest on either.
    return installer::PermissionError::matches(error.text.toStdString(), error.osCode);
}

// Tries a real file, because permission bits alone don't show access lists or a read-only mount.
bool WindowsUpdater::_dirWritable(const QString& path) {
    const QString probe = QDir(path).filePath(QStringLiteral(".update_probe_") +
                                              QString::number(QDateTime::currentMSecsSinceEpoch()));
    QFile file(probe);
    // NewOnly makes the open fail if the name is taken, so an existing file is never overwritten
    // by the probe.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly) || file.write("t", 1) != 1) return false;
    file.close();
    // Removal is part of the answer: a folder that lets files be created but not deleted counts as
    // not writable.
    return QFile::remove(probe);
}

bool WindowsUpdater::_ensureDirWritable(const QString& path) {
    // mkpath() creates missing parents too and succeeds for an existing folder; the probe runs
    // only after that.
    return QDir().mkpath(path) && _dirWritable(path);
}

// Fallback for when the folder could not be removed in one go. Each entry is tried on its own, so
// one that is in use doesn't keep the others from being deleted. Nothing is reported to the
// caller.
void WindowsUpdater::_tryCleanDir(const QString& folder) {
    std::error_code listError;
    std::filesystem::directory_iterator entries(fsPath(folder), listError);
    if (listError) return;
    // A default-constructed iterator marks the end of any listing.
    const std::filesystem::directory_iterator end;
    while (entries != end) {
        std::error_code ignored;
        std::filesystem::remove_all(entries->path(), ignored);
        // This form of increment reports an error through the code instead of throwing, which ends
        // the cleaning early.
        entries.increment(listError);
        if (listError) return;
    }
}

}  // namespace app
