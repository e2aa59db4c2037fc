#pragma once

#include <QByteArray>
#include <QtGlobal>
#include <ctime>

namespace app::testing {

// Runs a test in a chosen local time zone (TZ), restoring the previous one afterwards.
class LocalZone {
public:
    explicit LocalZone(const char* zone)
        : previous_(qgetenv("TZ")), hadZone_(qEnvironmentVariableIsSet("TZ")) {
        qputenv("TZ", zone);
        tzset();
    }
    ~LocalZone() {
        if (hadZone_) {
            qputenv("TZ", previous_);
        } else {
            qunsetenv("TZ");
        }
        tzset();
    }
    LocalZone(const LocalZone&) = delete;
    LocalZone& operator=(const LocalZone&) = delete;

private:
    QByteArray previous_;
    bool hadZone_;
};

}  // namespace app::testing
