#pragma once

#include <gtest/gtest.h>

#include <QtGlobal>
#include <cstdio>
#include <string>

namespace testing_support {

// Whether this is CI's run (CI=true), where everything scripts/install-deps.sh provides is there.
inline bool underCi() {
    return qEnvironmentVariable("CI") == QLatin1String("true");
}

}  // namespace testing_support

// Ends the current case for want of |what|, a service or tool the install script provides that is
// missing or did not start: under CI the case fails, naming it; elsewhere it skips, said on stderr
// where a skip's own line is easily missed.
#define QUENLO_MISSING(what)                                                                   \
    do {                                                                                       \
        const std::string quenloMissing = (what);                                              \
        if (testing_support::underCi()) GTEST_FAIL() << "missing under CI: " << quenloMissing; \
        std::fprintf(stderr, "*** SKIPPED: %s is missing ***\n", quenloMissing.c_str());       \
        GTEST_SKIP() << quenloMissing;                                                         \
    } while (false)
