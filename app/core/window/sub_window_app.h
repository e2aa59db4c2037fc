#pragma once

#include <QString>
#include <QVariantMap>
#include <QWidget>

#include "core/window/run_sub_window_engine.h"

namespace engine {
class ProviderContainer;
class WindowControl;
}  // namespace engine

namespace app {

class FramelessShell;

// The root view of a secondary window: a frameless shell with the page's title, not resizable,
// whose close button closes the window, around a white page with the page's form. While locked
// (the main window asks for its PIN) the page is empty: the form is built when the lock is passed
// and dropped when it returns.
class SubWindowApp : public QWidget {
    Q_OBJECT
public:
    SubWindowApp(engine::WindowControl* window, engine::ProviderContainer& container,
                 SubWindowSpec windowLayout, QString page, QVariantMap args, bool locked = false,
                 QWidget* parent = nullptr);

    void setLocked(bool locked);
    bool isLocked() const { return locked_; }
    // The page's form; null while locked.
    QWidget* body() const { return body_; }

    const SubWindowSpec& windowLayout() const { return windowLayout_; }
    const QString& page() const { return page_; }
    FramelessShell* shell() const { return shell_; }

    // The form of |page| with its actions wired to the main window; an empty widget otherwise.
    static QWidget* buildBody(engine::ProviderContainer& container, const QString& page);

private:
    engine::ProviderContainer& container_;
    SubWindowSpec windowLayout_;
    QString page_;
    QVariantMap args_;
    FramelessShell* shell_;
    QWidget* home_ = nullptr;
    QWidget* body_ = nullptr;
    bool locked_ = false;
};

}  // namespace app
