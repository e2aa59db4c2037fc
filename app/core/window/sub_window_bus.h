#pragma once

#include <QHash>
#include <QJsonObject>
#include <QString>
#include <QVariant>
#include <functional>

class QObject;
class QProcess;

namespace app {

class SubWindowBusServer;

// The main window's receiver of the calls that secondary windows make. Screens register a handler
// per method while they exist. init() opens a local socket that only this user can reach, named
// after this process and a random part; a secondary window started through launch() learns the
// name and a random token from its environment, and a connection that does not present the token
// is refused.
class SubWindowBus {
public:
    using Handler = std::function<void(const QVariant& arguments)>;

    // Environment of a secondary window's process: where the bus listens and the token to show.
    static constexpr auto kServerEnv = "QUENLO_SUB_WINDOW_BUS";
    static constexpr auto kTokenEnv = "QUENLO_SUB_WINDOW_TOKEN";
    static constexpr auto kReadyMethod = "subWindowReady";
    // A secondary window's question whether the main window is locked: answered {"locked": bool}.
    static constexpr auto kLockStateMethod = "lockState";

    SubWindowBus() = delete;

    // Installs the receiver; later calls do nothing.
    static void init();
    static bool isInitialized() { return initialized_; }

    // Replaces an earlier handler of |method|.
    static void on(const QString& method, Handler handler);
    static void off(const QString& method);
    static bool hasHandler(const QString& method);

    // One incoming call: "subWindowReady" rounds the corners of every normal top-level window;
    // other methods go to their handler; unknown ones are ignored.
    static void dispatch(const QString& method, const QVariant& arguments);

    // Starts |program| as a secondary window with the start arguments "multi_window", |windowId|
    // and |arguments| as JSON, and the bus's name and token in its environment. Null before init()
    // or when the bus could not listen.
    static QProcess* launch(const QString& program, qint64 windowId, const QJsonObject& arguments,
                            QObject* parent = nullptr);

    // The bus's socket, or null before init().
    static SubWindowBusServer* server() { return server_; }

private:
    static QHash<QString, Handler>& handlers();

    static inline bool initialized_ = false;
    static inline SubWindowBusServer* server_ = nullptr;
};

}  // namespace app
