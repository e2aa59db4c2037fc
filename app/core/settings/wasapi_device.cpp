/*
 * Fills an endpoint value by moving its texts in, and describes it as text without the device id.
 */
#include "core/settings/wasapi_device.h"

namespace app {

WasapiDevice::WasapiDevice(QString deviceId, QString label, QString kind, bool isDefault)
    : deviceId_(std::move(deviceId)), label_(std::move(label)), kind_(std::move(kind)), isDefault_(isDefault) {}

QString WasapiDevice::toString() const {
    // One arg() call with three texts substitutes them in a single pass, so a "%1" inside a label
    // stays as it is.
    return QStringLiteral("WasapiDevice(%1, %2, default=%3)")
        .arg(kind_, label_, isDefault_ ? QStringLiteral("true") : QStringLiteral("false"));
}

}  // namespace app
