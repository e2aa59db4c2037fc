#pragma once

#include <QString>

namespace app {

// One audio endpoint of the host: its id, friendly name (possibly empty), kind ("audioinput"
// for capture, "audiooutput" for render) and whether it is the default of its flow.
class WasapiDevice {
public:
    static constexpr auto kInputKind = "audioinput";
    static constexpr auto kOutputKind = "audiooutput";

    WasapiDevice(QString deviceId, QString label, QString kind, bool isDefault);

    const QString& deviceId() const { return deviceId_; }
    const QString& label() const { return label_; }
    const QString& kind() const { return kind_; }
    bool isDefault() const { return isDefault_; }

    // "WasapiDevice(<kind>, <label>, default=<true|false>)"
    QString toString() const;

    friend bool operator==(const WasapiDevice&, const WasapiDevice&) = default;

private:
    QString deviceId_;
    QString label_;
    QString kind_;
    bool isDefault_;
};

}  // namespace app
