#pragma once

#include <QHash>
#include <QString>
#include <QVariant>
#include <functional>

namespace app {

// The main window's receiver of the calls that secondary windows make. Screens register a handler
// per method while they exist. No secondary-window facility delivers calls yet, so init() only
// marks the bus installed.
class SubWindowBus {
public:
    using Handler = std::function<void(const QVariant& arguments)>;

    SubWindowBus() = delete;

    // Installs the receiver; later calls do nothing.
    static void init();
    static bool isInitialized() { return initialized_; }

    // Replaces an earlier handler of |method|.
    static void on(const QString& method, Handler handler);
    static void off(const QString& method);
    static bool hasHandler(const QString& method);

private:
    static QHash<QString, Handler>& handlers();

    static inline bool initialized_ = false;
};

}  // namespace app
