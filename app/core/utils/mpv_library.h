#pragma once

#include <QCoroTask>
#include <QString>
#include <QStringList>
#include <optional>

namespace app {

// The environment variable that names the media-playback library to use instead of the usual ones.
inline constexpr auto kMpvLibraryPathVariable = "LIBMPV_LIBRARY_PATH";

// The libraries tried, in order: |overridePath| when it is not empty, then the platform's names of
// libmpv ("libmpv.so.2" and "libmpv.so.1" on Linux, "libmpv-2.dll" on Windows).
QStringList mpvLibraryCandidates(const QString& overridePath);

// The first candidate that the system loader opens, or none. Opening may take a while: call it off
// the UI thread.
std::optional<QString> findMpvLibrary(const QStringList& candidates);

// Start-up: checks, on a worker thread, that libmpv can be opened and logs the outcome. True when it
// can. Never throws.
QCoro::Task<bool> initMediaPlayback();

}  // namespace app
