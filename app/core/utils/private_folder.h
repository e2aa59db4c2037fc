#pragma once

#include <QString>

namespace app::private_folder {

// Makes |path| (and its parents) if missing and narrows it to the user alone (0700). Throws
// std::runtime_error when that fails or when |path| is a link or another user's folder.
void ensure(const QString& path);

// Writes |bytes| to a new file at |path| that only the user may read (0600), replacing a file
// there; a link planted at |path| is removed, never followed. Throws std::runtime_error.
void writeNewFile(const QString& path, const QByteArray& bytes);

}  // namespace app::private_folder
