#pragma once

#include <QCoreApplication>
#include <QCoroTask>
#include <QObject>
#include <QStringList>

#include "engine/async/next_signal.h"

namespace app {
class MpvPlayer;
}

namespace app::testing {

// Stands in for libmpv's open: every request is recorded and waits until the test settles it,
// or settles at once when |settleAt| says so.
class ScriptedOpener : public QObject {
    Q_OBJECT
public:
    // Settled at once with this result, unless none.
    std::optional<bool> immediate;
    QStringList urls;  // every request, in order

    auto opener() {
        return [this](MpvPlayer&, QString url) { return open(std::move(url)); };
    }
    // Settles request |index| (0-based).
    void settle(int index, bool ok) {
        emit settled(index, ok);
        // The waiting open resumes from the event loop.
        QCoreApplication::processEvents();
    }

signals:
    void settled(int index, bool ok);

private:
    QCoro::Task<bool> open(QString url) {
        const int index = int(urls.size());
        urls.append(url);
        if (immediate) co_return *immediate;
        // Ends unsettled, as a failed open, when the opener goes (like the player's own open
        // when the player goes) rather than staying suspended for good.
        while (true) {
            const auto next = co_await engine::nextSignal(this, &ScriptedOpener::settled);
            if (!next) co_return false;
            const auto [settledIndex, ok] = *next;
            if (settledIndex == index) co_return ok;
        }
    }
};

}  // namespace app::testing
