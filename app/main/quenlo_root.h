#pragma once

#include <QPointer>
#include <memory>

#include "engine/state/consumer_widget.h"
#include "main/quenlo_state.h"

namespace engine {
class PreferenceStore;
class Router;
class WindowControl;
}  // namespace engine

namespace app {

class AppLocale;
class FramelessShell;

// The root view of the main window: the router's pages inside the frameless window shell, in the
// light theme at the process-wide text scale and in the chosen language. It follows the router,
// the language choice, the translations and the session, and holds the run's QuenloState.
class Quenlo : public engine::ConsumerWidget {
    Q_OBJECT
public:
    Quenlo(engine::WindowControl* window, std::shared_ptr<engine::PreferenceStore> prefs,
           engine::ProviderContainer& container, QuenloState::Options options = {}, QWidget* parent = nullptr);
    ~Quenlo() override;

    QuenloState* state() const { return state_; }
    FramelessShell* shell() const { return shell_; }
    // How many times the texts were rebuilt after a change of translations or session.
    int rebuildCount() const { return rebuildCount_; }

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showRouter(engine::Router& router);
    void applyLocale(const AppLocale& locale);
    void rebuild();

    QuenloState* state_;
    FramelessShell* shell_;
    QPointer<QWidget> frameWatched_;
    bool firstFrameQueued_ = false;
    int rebuildCount_ = 0;
};

}  // namespace app
