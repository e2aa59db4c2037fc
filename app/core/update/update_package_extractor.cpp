/*
 * Unpacks a ZIP archive held in memory in two passes. The first reads each entry's name and type,
 * has PackageEntryRules judge them and builds a plan; a refused or repeated name ends the call
 * before the first write. The second follows the plan, creating folders and streaming file
 * contents through StagedFileWriter. The result tells a bad package from a failed write, which
 * carries the writer's system code and disk-full flag.
 */
#include "core/update/update_package_extractor.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <zip.h>

#include <memory>
#include <vector>

#include "core/update/installer/package_entry_rules.h"
#include "core/update/staged_file_writer.h"

namespace app {
namespace {

using installer::EntryFileType;
using installer::EntryVerdict;
using installer::PackageEntryRules;

constexpr qint64 kCopyChunk = 1 << 16;
// Octal Unix mode bits. For mode 0100755 the type mask leaves 0100000, a regular file, and the
// executable mask leaves 0111.
constexpr unsigned kUnixTypeMask = 0170000;
constexpr unsigned kUnixLink = 0120000;
constexpr unsigned kUnixFolder = 0040000;
constexpr unsigned kUnixFile = 0100000;
constexpr unsigned kUnixExecutable = 0111;

// What the first pass keeps for the second: the entry's place in the archive, the verdict with its
// checked name, and the mode for the executable bits.
struct EntryPlan {
    zip_uint64_t index = 0;
    EntryVerdict verdict;
    unsigned unixMode = 0;
};

UpdatePackageExtractor::Result badPackage(QString error) {
    UpdatePackageExtractor::Result result;
    result.badPackage = true;
    result.error = std::move(error);
    return result;
}

// Only entries marked as made on Unix carry a mode. For others, or when the attributes cannot be
// read, the mode stays 0, so the file gets no executable bits later.
EntryFileType fileType(zip_t* archive, zip_uint64_t index, unsigned* unixMode) {
    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    *unixMode = 0;
    if (zip_file_get_external_attributes(archive, index, 0, &system, &attributes) != 0 || system != ZIP_OPSYS_UNIX) {
        return EntryFileType::Ordinary;
    }
    // The mode is the upper half of the attributes: 0x81ED0000 gives 0x81ED, which is octal
    // 0100755.
    const unsigned mode = attributes >> 16;
    *unixMode = mode;
    switch (mode & kUnixTypeMask) {
    // A mode may hold permissions without a type; that counts as ordinary, as do files and folders
    // alike.
    case 0:
    case kUnixFile:
    case kUnixFolder: return EntryFileType::Ordinary;
    case kUnixLink: return EntryFileType::SymbolicLink;
    default: return EntryFileType::Other;
    }
}

}  // namespace

UpdatePackageExtractor::Result UpdatePackageExtractor::extract(const QByteArray& data, const QString& stagingFolder,
                                                               installer::HostKind host) {
    zip_error_t error;
    zip_error_init(&error);
    // The 0 tells libzip not to free the buffer. It reads straight from |data|, which must
    // therefore outlive the archive.
    zip_source_t* source = zip_source_buffer_create(data.constData(), static_cast<zip_uint64_t>(data.size()), 0, &error);
    zip_t* opened = source ? zip_open_from_source(source, ZIP_RDONLY, &error) : nullptr;
    if (!opened) {
        // The text belongs to the error object, so it is copied before zip_error_fini. A failed
        // open leaves the source with the caller, while a successful one takes it over.
        const QString reason = QString::fromUtf8(zip_error_strerror(&error));
        if (source) zip_source_free(source);
        zip_error_fini(&error);
        return badPackage(QStringLiteral("not a ZIP archive: ") + reason);
    }
    zip_error_fini(&error);
    // zip_discard closes the archive without writing anything back, on every return below.
    std::unique_ptr<zip_t, decltype(&zip_discard)> archive(opened, &zip_discard);

    const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
    std::vector<EntryPlan> plan;
    std::vector<std::string> fileNames;
    for (zip_int64_t i = 0; i < count; ++i) {
        const auto index = static_cast<zip_uint64_t>(i);
        const char* rawName = zip_get_name(archive.get(), index, ZIP_FL_ENC_GUESS);
        if (!rawName) return badPackage(QStringLiteral("unreadable entry name at %1").arg(i));
        EntryPlan entry{index, {}, 0};
        const EntryFileType type = fileType(archive.get(), index, &entry.unixMode);
        entry.verdict = PackageEntryRules::check(rawName, type);
        if (entry.verdict.kind == EntryVerdict::Kind::Rejected) {
            return badPackage(QStringLiteral("entry \"%1\" refused: %2")
                                  .arg(QString::fromStdString(entry.verdict.name), QString::fromStdString(entry.verdict.reason)));
        }
        // Only file names are compared for duplicates; a folder may be listed twice, since mkpath
        // accepts one that exists.
        if (entry.verdict.kind == EntryVerdict::Kind::File) fileNames.push_back(entry.verdict.name);
        if (entry.verdict.kind != EntryVerdict::Kind::Skip) plan.push_back(std::move(entry));
    }
    if (const auto duplicate = PackageEntryRules::findDuplicate(fileNames)) {
        return badPackage(QStringLiteral("entry \"%1\" appears twice").arg(QString::fromStdString(*duplicate)));
    }

    Result result;
    // Counts all entries of the archive, including skipped ones and folders, so it can be larger
    // than the number of files.
    result.entryCount = static_cast<int>(count);
    const QDir staging(stagingFolder);
    for (const EntryPlan& entry : plan) {
        const QString name = QString::fromStdString(entry.verdict.name);
        const QString path = staging.filePath(name);
        if (entry.verdict.kind == EntryVerdict::Kind::Folder) {
            if (!QDir().mkpath(path)) {
                result.error = QStringLiteral("Cannot create folder ") + QDir::toNativeSeparators(path);
                return result;
            }
            continue;
        }
        // An archive can list a file without listing its folder, so the parent is created here.
        QDir().mkpath(QFileInfo(path).absolutePath());
        StagedFileWriter writer(path);
        const auto writeFailed = [&result, &writer] {
            result.error = writer.error();
            result.osCode = writer.osCode();
            result.diskFull = writer.diskFull();
            return result;
        };
        if (!writer.open()) return writeFailed();
        std::unique_ptr<zip_file_t, decltype(&zip_fclose)> input(zip_fopen_index(archive.get(), entry.index, 0), &zip_fclose);
        if (!input) return badPackage(QStringLiteral("entry \"%1\" cannot be read").arg(name));
        QByteArray chunk(kCopyChunk, Qt::Uninitialized);
        for (;;) {
            // A read of 0 is the end of the entry and a negative one an error. libzip compares the
            // checksum at the end, so the loop has to read that far.
            const zip_int64_t read = zip_fread(input.get(), chunk.data(), static_cast<zip_uint64_t>(chunk.size()));
            if (read < 0) return badPackage(QStringLiteral("entry \"%1\" is damaged").arg(name));
            if (read == 0) break;
            if (!writer.write(chunk.constData(), read)) return writeFailed();
        }
        // Only the executable bits are taken over; the archive never sets set-id bits or rights for others.
        QFile& file = writer.file();
        if (host == installer::HostKind::Posix && (entry.unixMode & kUnixExecutable) != 0) {
            file.setPermissions(file.permissions() | QFileDevice::ExeOwner | QFileDevice::ExeUser |
                                QFileDevice::ExeGroup | QFileDevice::ExeOther);
        }
        // A staged file cut short would be copied into the program folder as it is.
        if (!writer.finish()) return writeFailed();
        // Listed only after finish() succeeded. On a later write failure the result still names
        // the files completed before it.
        result.files << name;
    }
    result.ok = true;
    return result;
}

}  // namespace app
