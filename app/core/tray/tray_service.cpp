/*
 * Runs the system tray icon: it loads the icons, builds the menu, flashes on a timer and passes
 * clicks on to the main window. init() has to succeed first; until then initialized_ is false and
 * flash() and refreshMenu() return without touching the tray. Menu entries and clicks end in
 * showAndFocus(), _minimize() or _exit(), which look the window up on every use and log a warning
 * when there is none. release() tears the icon down when the application is about to quit.
 */
#include "core/tray/tray_service.h"

#include <QAction>
#include <QCoreApplication>
#include <QDebug>
#include <QMenu>
#include <QPixmap>
#include <QSystemTrayIcon>
#include <exception>

#include "core/i18n/i18n.h"
#include "core/tray/tray_hooks.h"
#include "engine/core/engine.h"
#include "engine/window/window_control.h"

namespace app {

namespace {

engine::WindowControl* primaryWindow() {
    engine::Engine* engine = engine::Engine::primary();
    return engine ? engine->plugin<engine::WindowControl>(engine::WindowControl::kPluginName) : nullptr;
}

QString primaryAssetPath(const QString& relative) {
    engine::Engine* engine = engine::Engine::primary();
    return engine ? engine->assetPath(relative) : QString();
}

// Null when the file is missing or no image format reads it.
QIcon loadIcon(const QString& path) {
    // An empty path, as primaryAssetPath() gives without an engine, ends here as a null icon.
    if (path.isEmpty()) return {};
    // The pixmap is only a trial load. QIcon::addFile() makes an icon non-null even for a missing
    // or corrupt file, so init() could not detect the failure from the icon alone.
    const QPixmap pixmap(path);
    if (pixmap.isNull()) return {};
    QIcon icon;
    icon.addFile(path);
    return icon;
}

constexpr int kBlankIconSize = 32;

QString eventName(QSystemTrayIcon::ActivationReason reason) {
    switch (reason) {
    case QSystemTrayIcon::Trigger:
        return QStringLiteral("leftMouseUp");
    case QSystemTrayIcon::DoubleClick:
        return QStringLiteral("leftMouseDblClk");
    case QSystemTrayIcon::Context:
        return QStringLiteral("rightMouseUp");
    case QSystemTrayIcon::MiddleClick:
        return QStringLiteral("middleMouseUp");
    case QSystemTrayIcon::Unknown:
        break;
    }
    return QStringLiteral("unknown");
}

}  // namespace

TrayService& TrayService::instance() {
    static TrayService service;
    // Runs its body on the first call only. The quit connection is made just when an application
    // object exists by then, so the first call belongs after its construction.
    static const bool hooked = [] {
        TrayHooks::refreshMenu = [] { return instance().refreshMenu(); };
        // The icon belongs to the application object, which ends before this static does.
        if (QCoreApplication* app = QCoreApplication::instance()) {
            QObject::connect(app, &QCoreApplication::aboutToQuit, &service, &TrayService::release);
        }
        return true;
    }();
    Q_UNUSED(hooked);
    return service;
}

// Clearing initialized_ turns late flash() and refreshMenu() calls into no-ops. The menu is
// detached before it is deleted because the tray icon does not own it and would keep a dangling
// pointer.
void TrayService::release() {
    flashTimer_.stop();
    initialized_ = false;
    if (tray_) tray_->setContextMenu(nullptr);
    tray_.reset();
    menu_.reset();
}

TrayService::TrayService(Options options, QObject* parent) : QObject(parent), options_(std::move(options)) {
    // Fills in whichever lookups the caller left empty, so window() and init() can call both
    // without a check.
    if (!options_.window) options_.window = &primaryWindow;
    if (!options_.assetPath) options_.assetPath = &primaryAssetPath;
    flashTimer_.setInterval(kFlashInterval);
    connect(&flashTimer_, &QTimer::timeout, this, &TrayService::flashTick);
}

TrayService::~TrayService() {
    flashTimer_.stop();
    // Members are destroyed in reverse order of declaration, so menu_ goes before tray_; the icon
    // has to let go of the menu first.
    if (tray_) tray_->setContextMenu(nullptr);
}

engine::WindowControl* TrayService::window() const {
    return options_.window();
}

// A failure leaves initialized_ false, so a later call tries again from the start. A missing
// normal icon is a failure, whereas a missing blank icon is replaced by a transparent pixmap.
QCoro::Task<void> TrayService::init() {
    if (initialized_) co_return;
    try {
        if (!QSystemTrayIcon::isSystemTrayAvailable()) {
            qInfo().noquote() << "[Tray] 初始化失败: 系统没有托盘";
            co_return;
        }
        icon_ = loadIcon(options_.assetPath(QLatin1String(kIconAsset)));
        blankIcon_ = loadIcon(options_.assetPath(QLatin1String(kBlankIconAsset)));
        if (blankIcon_.isNull()) {
            // The "off" phase only has to differ from the icon.
            QPixmap empty(kBlankIconSize, kBlankIconSize);
            empty.fill(Qt::transparent);
            blankIcon_ = QIcon(empty);
        }
        if (icon_.isNull()) {
            qWarning().noquote() << "[Tray] 初始化失败: 原生返回 false（图标加载失败？）";
            co_return;
        }
        tray_ = std::make_unique<QSystemTrayIcon>(icon_);
        tray_->setToolTip(app::tr(QStringLiteral("tray.tooltip")));
        // Needs tray_ to exist already, otherwise the menu would be built but not attached.
        _applyContextMenu();
        // Other activation reasons are only logged. Where the platform sends Trigger ahead of
        // DoubleClick, showAndFocus() runs twice, and the second run normally just focuses the
        // window again.
        connect(tray_.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
            qInfo().noquote() << "[Tray] event: " + eventName(reason);
            // The context menu is opened by the platform itself; a right click leaves the flash on.
            if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick) showAndFocus();
        });
        tray_->show();
        // Set after the icon is shown, so an exception in an earlier step leaves the service not
        // ready.
        initialized_ = true;
        qInfo().noquote() << "[Tray] 系统托盘初始化完成";
    } catch (const std::exception& e) {
        tray_.reset();
        qWarning().noquote() << "[Tray] 初始化失败: " + QString::fromUtf8(e.what());
    }
}

QCoro::Task<void> TrayService::refreshMenu() {
    if (!initialized_) co_return;
    try {
        _applyContextMenu();
    } catch (const std::exception& e) {
        qWarning().noquote() << "[Tray] 菜单刷新失败: " + QString::fromUtf8(e.what());
    }
}

// Builds a whole new menu, since the entry texts are translated when the actions are created. The
// new menu is attached before the old one is given up, and deleteLater() keeps the old one alive
// until control is back in the event loop.
void TrayService::_applyContextMenu() {
    auto menu = std::make_unique<QMenu>();
    menu->setObjectName(QStringLiteral("trayMenu"));
    connect(menu->addAction(app::tr(QStringLiteral("tray.show"))), &QAction::triggered, this,
            &TrayService::showAndFocus);
    connect(menu->addAction(app::tr(QStringLiteral("tray.minimize"))), &QAction::triggered, this,
            &TrayService::_minimize);
    menu->addSeparator();
    connect(menu->addAction(app::tr(QStringLiteral("tray.exit"))), &QAction::triggered, this, &TrayService::_exit);
    if (tray_) tray_->setContextMenu(menu.get());
    // The old menu may be the one whose entry is running right now.
    if (menu_) menu_.release()->deleteLater();
    menu_ = std::move(menu);
}

void TrayService::flash(const QString& title) {
    if (!initialized_) return;
    // Resets the phase and the icon, so a restarted flash begins a full interval with the normal
    // icon. It also restores the normal tooltip, so the title has to be set after it.
    stopFlash();
    tray_->setToolTip(QString::fromUtf8(kFlashTooltipPrefix) + title);
    flashTimer_.start();
}

void TrayService::flashTick() {
    // The phase starts as false, so the blank icon appears after 600 ms and the normal one returns
    // at 1200 ms.
    blankShown_ = !blankShown_;
    if (tray_) tray_->setIcon(blankShown_ ? blankIcon_ : icon_);
}

void TrayService::stopFlash() {
    // Before the icon is set, so that no tick follows.
    flashTimer_.stop();
    blankShown_ = false;
    // After release() tray_ is null, and this check keeps the lines below from using it. The timer
    // and the phase are reset either way.
    if (!initialized_) return;
    tray_->setIcon(icon_);
    tray_->setToolTip(app::tr(QStringLiteral("tray.tooltip")));
}

void TrayService::showAndFocus() {
    // Comes before the window lookup, so the flash ends even when there is no window to show.
    stopFlash();
    engine::WindowControl* main = window();
    if (!main) {
        qWarning().noquote() << "[Tray] 显示窗口失败: no main window";
        return;
    }
    // Visibility and minimised state are tested separately because a window hidden into the tray
    // may be both hidden and minimised. Focus comes last, once the window is on screen.
    if (!main->isVisible()) main->show();
    if (main->isMinimized()) main->restore();
    main->focus();
}

void TrayService::_minimize() {
    engine::WindowControl* main = window();
    if (!main) {
        qWarning().noquote() << "[Tray] 最小化失败: no main window";
        return;
    }
    // A hidden window is in the tray already; minimising would show it on the task bar. The root
    // view hides a minimised one into the tray.
    if (!main->isVisible()) return;
    main->minimize();
}

void TrayService::_exit() {
    // Brings the window forward first, so that the questions asked on closing are not put by a
    // hidden or minimised window.
    showAndFocus();
    engine::WindowControl* main = window();
    if (!main) {
        qWarning().noquote() << "[Tray] 退出失败: no main window";
        return;
    }
    // Reaches the root view's guarded close, which asks twice before the process ends.
    main->close();
}

}  // namespace app
