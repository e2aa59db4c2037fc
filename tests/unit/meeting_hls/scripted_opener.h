#pragma once

#include <QCoreApplication>
#include <QCoroSignal>
#include <QCoroTask>
#include <QObject>
#include <QStringList>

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
        while (true) {
            const auto [settledIndex, ok] = co_await qCoro(this, &ScriptedOpener::settled);
            if (settledIndex == index) co_return ok;
        }
    }
};

}  // namespace app::testing
