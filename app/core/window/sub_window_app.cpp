#include "core/window/sub_window_app.h"

#include <QPalette>
#include <QVBoxLayout>

#include "core/window/frameless_shell.h"
#include "features/screens/screens.h"

namespace app {
namespace {

QCoro::Task<void> reportAndClose(QString method, QVariant arguments) {
    co_await sendToMainWindow(method, arguments);
    co_await closeCurrentSubWindow();
}

}  // namespace

SubWindowApp::SubWindowApp(engine::WindowControl* window, engine::ProviderContainer& container,
                           SubWindowSpec windowLayout, QString page, QVariantMap args, bool locked,
                           QWidget* parent)
    : QWidget(parent),
      container_(container),
      windowLayout_(std::move(windowLayout)),
      page_(std::move(page)),
      args_(std::move(args)),
      locked_(!locked) {
    setObjectName(QStringLiteral("subWindowApp"));
    shell_ = new FramelessShell(window, windowLayout_.title, [] { closeCurrentSubWindow(); },
                                /*resizable=*/false, this);
    home_ = new QWidget;
    home_->setObjectName(QStringLiteral("subWindowHome"));
    home_->setAutoFillBackground(true);
    QPalette palette = home_->palette();
    palette.setColor(QPalette::Window, Qt::white);
    home_->setPalette(palette);
    auto* homeLayout = new QVBoxLayout(home_);
    homeLayout->setContentsMargins(0, 0, 0, 0);
    shell_->setChild(home_);
    setLocked(locked);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(shell_);
}

void SubWindowApp::setLocked(bool locked) {
    if (locked == locked_) return;
    locked_ = locked;
    if (locked) {
        // Nothing of the form stays behind the lock, what was typed included.
        if (body_) {
            body_->hide();
            body_->deleteLater();
            body_ = nullptr;
        }
        return;
    }
    body_ = buildBody(container_, page_);
    home_->layout()->addWidget(body_);
}

QWidget* SubWindowApp::buildBody(engine::ProviderContainer& container, const QString& page) {
    if (page == QLatin1String("schedule")) {
        return screens::createMeetingForm(
            container, [] { closeCurrentSubWindow(); },
            [] { reportAndClose(QStringLiteral("meetingCreated"), QVariant()); });
    }
    if (page == QLatin1String("join")) {
        return screens::joinMeetingForm(
            container, [](qint64 meetingId, const QString& title, const QString& code,
                          const std::optional<QString>& password) {
                QVariantMap data{{QStringLiteral("meetingId"), meetingId},
                                 {QStringLiteral("title"), title},
                                 {QStringLiteral("code"), code},
                                 {QStringLiteral("password"),
                                  password ? QVariant(*password) : QVariant()}};
                reportAndClose(QStringLiteral("joinMeeting"), data);
            });
    }
    auto* empty = new QWidget;
    empty->setFixedSize(0, 0);
    return empty;
}

}  // namespace app
