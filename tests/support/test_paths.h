#pragma once

// The folders of this checkout that tests, fixtures and benchmarks read from or write to. Their
// absolute places are compiled into this one small unit only, never into the tests themselves,
// so that a clone in another folder compiles every test to the same object and the compiler
// cache serves it (scripts/build.sh).

#include <QString>

namespace testing_support {

// |relative| below the build folder, e.g. buildPath("screens"); buildPath("") is the folder.
QString buildPath(const char* relative);

// |relative| below the source folder, e.g. sourcePath("app/assets/i18n"); sourcePath("") is the
// folder.
QString sourcePath(const char* relative);

}  // namespace testing_support
