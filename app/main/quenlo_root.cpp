/*
 * Builds the root widget and keeps it in step with the providers it watches. Router changes swap
 * the shell's child, language changes set the locale, and changes of translations or session go
 * through rebuild(). Separately, the first show puts an event filter on the top-level window, and
 * the first update request seen there while it is visible queues the state's afterFirstFrame(),
 * which starts the work held back until then.
 */
#include "main/quenlo_root.h"

#include <QApplication>
#include <QEvent>
#include <QLocale>
#include <QTimer>
#include <QVBoxLayout>

#include "core/i18n/i18n_revision_notifier.h"
#include "core/i18n/locale_notifier.h"
#include "core/router/app_router.h"
#include "core/theme/app_theme.h"
#include "core/window/frameless_shell.h"
#include "engine/router/router.h"
#include "features/auth/providers/auth_notifier.h"
#include "main/first_window.h"
#include "main/text_scale.h"

namespace app {

Quenlo::Quenlo(engine::WindowControl* window, std::shared_ptr<engine::PreferenceStore> prefs,
               engine::ProviderContainer& container, QuenloState::Options options, QWidget* parent)
    : engine::ConsumerWidget(parent, &container),
      state_(new QuenloState(window, std::move(prefs), container, std::move(options), this)) {
    setObjectName(QStringLiteral("quenloRoot"));
    // The only theme: the application is light whatever the system's setting.
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) {
        AppTheme::apply(*app, globalTextScale());
    }

    shell_ = new FramelessShell(window, QString::fromLatin1(kMainWindowTitle), {}, true, this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(shell_);

    // watch returns the current value, applied at once here, and calls back with later ones; the
    // router below is handled the same way and needs shell_ to exist.
    applyLocale(watch(localeProvider, [this](const AppLocale& next) { applyLocale(next); }));
    // Watched only to rebuild when the translations or the session change.
    watch(i18nRevisionProvider, [this](const int&) { rebuild(); });
    watch(authProvider, [this](const AuthState&) { rebuild(); });
    showRouter(watch(routerProvider, [this](engine::Router& next) { showRouter(next); }));
}

Quenlo::~Quenlo() {
    if (frameWatched_) frameWatched_->removeEventFilter(this);
}

void Quenlo::showRouter(engine::Router& router) {
    shell_->setChild(router.widget());
}

void Quenlo::applyLocale(const AppLocale& locale) {
    const QLocale chosen = locale.locale().value_or(QLocale::system());
    // Reaches QLocale objects default-constructed from now on; setLocale covers this widget and
    // the children that inherit its locale.
    QLocale::setDefault(chosen);
    setLocale(chosen);
}

void Quenlo::rebuild() {
    ++rebuildCount_;
    shell_->setTitle(QString::fromLatin1(kMainWindowTitle));
    update();
}

void Quenlo::showEvent(QShowEvent* event) {
    engine::ConsumerWidget::showEvent(event);
    // A window hidden and shown again before its first frame keeps its one filter; after that
    // frame none is installed again.
    if (firstFrameQueued_ || frameWatched_) return;
    // The window's first paint pass comes with an update request to the top-level widget.
    frameWatched_ = window();
    frameWatched_->installEventFilter(this);
}

bool Quenlo::eventFilter(QObject* watched, QEvent* event) {
    if (watched == frameWatched_ && event->type() == QEvent::UpdateRequest && !firstFrameQueued_ &&
        frameWatched_->isVisible()) {
        firstFrameQueued_ = true;
        frameWatched_->removeEventFilter(this);
        // Queued behind the paint this request starts.
        QTimer::singleShot(0, state_, &QuenloState::afterFirstFrame);
    }
    // Not consumed above: the window still needs this update request to paint.
    return engine::ConsumerWidget::eventFilter(watched, event);
}

}  // namespace app
