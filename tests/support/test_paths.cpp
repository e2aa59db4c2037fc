/*
 * Joins relative paths onto the build and source roots, which are macros fixed at compile time.
 */
#include "tests/support/test_paths.h"

namespace testing_support {
namespace {

// Folder "/b" with "screens" gives "/b/screens"; a null or empty relative adds no trailing slash.
QString below(const char* folder, const char* relative) {
    QString path = QString::fromUtf8(folder);
    if (relative && *relative) path += QLatin1Char('/') + QString::fromUtf8(relative);
    return path;
}

}  // namespace

QString buildPath(const char* relative) {
    return below(QUENLO_BUILD_ROOT, relative);
}

QString sourcePath(const char* relative) {
    return below(QUENLO_SOURCE_ROOT, relative);
}

}  // namespace testing_support
