#pragma once

#include <QCoroTask>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <optional>

namespace engine {
class Engine;
}

namespace app {

// What a secondary window of one page kind looks like.
struct SubWindowSpec {
    QString title;
    QSize size;

    // "schedule" and "join"; none for any other page.
    static std::optional<SubWindowSpec> forPage(const QString& page);
};

// The parsed start arguments of a secondary window ("multi_window", the window id, the JSON
// arguments).
struct SubWindowStart {
    // 0 when the id is missing, not a decimal integer, or not positive: nothing is shown then.
    qint64 windowId = 0;
    QVariantMap arguments;  // empty when the third argument is absent or not a JSON object
    QString page;
    bool pageIsText = true;  // false when "page" is present but not text

    static SubWindowStart parse(const QStringList& args);
};

// The start of a secondary window's engine: its own preference store, session, device settings,
// text scale and translations, a frameless window of the page's fixed size showing the page's
// form, and "subWindowReady" to the main window. A bad id shows nothing and an unknown page closes
// the window; either way the process ends.
QCoro::Task<void> runSubWindowEngine(engine::Engine* engine, QStringList args);

// The current secondary window id, or none outside a secondary window.
std::optional<qint64> currentSubWindowId();

// Calls |method| on the main window; failures and the reply are ignored.
QCoro::Task<void> sendToMainWindow(QString method, QVariant arguments = {});

// Closes the current secondary window (its process then ends); nothing outside one.
QCoro::Task<void> closeCurrentSubWindow();

}  // namespace app
