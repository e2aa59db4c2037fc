#pragma once

#include <QIODevice>
#include <QString>

class QByteArray;
class QFile;
class QSaveFile;

// What the client keeps for itself (preferences, its lock, caches, databases, downloads, captures,
// logs) is its user's alone: folders it makes are 0700, files it writes 0600. The umask is only
// ever allowed to narrow these modes: a folder or file is made with them and the umask may take
// bits away, and one that exists with wider modes (from an earlier version) loses the bits for
// group and others, never gains a bit.
namespace engine::private_files {

// What a link found at a folder's own place counts for.
enum class LinkAtFolder {
    refused,   // may have been planted: the folder cannot be had
    followed,  // the user's data folder, moved and linked back: where it leads has to be theirs
};

// Makes |path| and each missing folder above it (0700), and narrows |path| to its owner. False
// when that fails, or when |path| is (or leads to) another user's folder.
bool makeFolder(const QString& path, LinkAtFolder link = LinkAtFolder::refused);

// makeFolder that throws std::runtime_error when it fails.
void ensureFolder(const QString& path, LinkAtFolder link = LinkAtFolder::refused);

// Opens |file| for writing so that what it writes is the user's alone (0600): a new file is made
// so, an existing one is narrowed to it.
bool open(QFile& file, QIODevice::OpenMode mode = QIODevice::WriteOnly);
bool open(QSaveFile& file, QIODevice::OpenMode mode = QIODevice::WriteOnly);

// Writes |bytes| to a new file at |path| (0600), replacing a file there; a link planted at |path|
// is removed, never followed. Throws std::runtime_error.
void writeNewFile(const QString& path, const QByteArray& bytes);

// Takes the group's and others' rights from the folder or file at |path|. A link, or nothing at
// |path|, is left alone. False when the modes cannot be changed.
bool narrow(const QString& path);

// narrow for |root| and everything below it; links are neither narrowed nor followed.
void narrowTree(const QString& root);

}  // namespace engine::private_files
