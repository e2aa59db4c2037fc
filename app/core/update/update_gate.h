#pragma once

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QWidget>
#include <chrono>

namespace engine {
class ProviderContainer;
}

namespace app {

// Looks for a newer version once per process, shortly after the main shell is first shown, and
// offers it in the update dialog. The main shell owns one; it also routes the shell's manual
// update requests (UpdateCheckHook) to checkUpdateManually.
class UpdateGate : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kCheckDelay{2000};

    UpdateGate(QWidget* shell, engine::ProviderContainer& container);
    ~UpdateGate() override;

    // Whether a gate of this process has started its check; it never checks again.
    static bool checkStarted();
    // Clears the process-wide mark (tests).
    static void resetCheckStartedForTesting();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void afterFirstFrame();
    QCoro::Task<void> _check();

    QPointer<QWidget> shell_;
    engine::ProviderContainer& container_;
    bool waitingForShow_ = false;
};

}  // namespace app
