#pragma once

#include <QCoroTask>
#include <QIcon>
#include <QObject>
#include <QString>
#include <QTimer>
#include <chrono>
#include <functional>
#include <memory>

class QMenu;
class QSystemTrayIcon;

namespace engine {
class WindowControl;
}

namespace app {

// The owner of the tray icon for the whole run: a left click brings the main window back, the
// menu shows, minimises or asks to exit, and the icon flashes while a message waits to be seen.
// Where the desktop has no tray, init() leaves the service not ready: minimising keeps its
// ordinary meaning and flash, stopFlash and refreshMenu leave the tray alone.
class TrayService : public QObject {
    Q_OBJECT
public:
    static constexpr auto kTitle = "Tavrin";
    static constexpr auto kIconAsset = "assets/icons/tray.ico";
    static constexpr auto kBlankIconAsset = "assets/icons/tray_blank.ico";
    static constexpr auto kFlashTooltipPrefix = "\U0001F514 ";
    static constexpr std::chrono::milliseconds kFlashInterval{600};

    struct Options {
        // The main window; default: the window control of the process's first engine.
        std::function<engine::WindowControl*()> window;
        // Absolute path of an asset; default: the first engine's asset folder.
        std::function<QString(const QString& relative)> assetPath;
    };

    // The run's service, created on first use; it serves the language-change hook of the menu.
    static TrayService& instance();

    // Tests build their own.
    explicit TrayService(Options options = {}, QObject* parent = nullptr);
    ~TrayService() override;

    // Shows the icon with its menu; once it succeeded, later calls do nothing.
    QCoro::Task<void> init();
    // The icon is shown: minimising then hides the main window into the tray.
    bool isReady() const { return initialized_; }
    // Sets the menu again in the current language (when ready).
    QCoro::Task<void> refreshMenu();

    // Starts flashing (restarting a running flash) and shows |title| in the tooltip.
    void flash(const QString& title);
    // Ends a running flash and brings back the normal icon and tooltip.
    void stopFlash();
    // Stops the flash, then shows, restores and focuses the main window (the "show" entry, a left
    // click, and a tapped notification).
    void showAndFocus();

    bool isFlashing() const { return flashTimer_.isActive(); }
    bool isBlankShown() const { return blankShown_; }
    // Null until init() succeeded.
    QSystemTrayIcon* systemTrayIcon() const { return tray_.get(); }
    QMenu* contextMenu() const { return menu_.get(); }

private:
    // Removes the icon for good; at the end of the run.
    void release();
    void _minimize();
    void _exit();
    void _applyContextMenu();
    void flashTick();
    engine::WindowControl* window() const;

    Options options_;
    std::unique_ptr<QSystemTrayIcon> tray_;
    std::unique_ptr<QMenu> menu_;
    QIcon icon_;
    QIcon blankIcon_;
    bool initialized_ = false;
    QTimer flashTimer_;
    bool blankShown_ = false;
};

}  // namespace app
