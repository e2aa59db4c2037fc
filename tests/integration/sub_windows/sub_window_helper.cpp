// Runs one secondary window the way the host program does, for the secondary-window tests.
// QUENLO_TEST_AUTO_JOIN ("id|title|code|password") fills the join form and presses its button
// once the window shows; QUENLO_SCREENS_DIR receives a picture of the window first.
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "core/window/run_sub_window_engine.h"
#include "engine/core/engine.h"
#include "engine/core/engine_project.h"
#include "engine/core/engine_view_controller.h"
#include "engine/window/window_control.h"

namespace {

constexpr int kPollMs = 50;

class HelperWindow : public QWidget {
protected:
    void closeEvent(QCloseEvent* event) override {
        QWidget::closeEvent(event);
        QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    }
};

void autoJoin(QWidget* window, const QStringList& fields) {
    const char* names[] = {"joinMeetingId", "joinMeetingTitle", "joinMeetingCode", "joinMeetingPassword"};
    for (int i = 0; i < 4 && i < fields.size(); ++i) {
        if (auto* edit = window->findChild<QLineEdit*>(QLatin1String(names[i]))) edit->setText(fields[i]);
    }
    if (auto* join = window->findChild<QPushButton*>(QStringLiteral("joinMeetingJoin"))) join->click();
}

}  // namespace

int main(int argc, char** argv) {
    QApplication qtApp(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    QStringList args = QApplication::arguments();
    args.removeFirst();

    HelperWindow window;
    window.resize(960, 640);
    engine::EngineProject project;
    // The controller wants a library that exists; this engine is never run, so none is loaded.
    project.appLibraryPath = QCoreApplication::applicationFilePath().toStdString();
    for (const QString& arg : args) project.entrypointArguments.push_back(arg.toStdString());
    engine::EngineViewController controller(window.width(), window.height(), project);
    if (!controller.engine()) return 2;
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(controller.view());
    engine::WindowControl::registerWith(
        controller.engine()->registrarForPlugin(engine::WindowControl::kPluginName));

    app::runSubWindowEngine(controller.engine(), args);

    const QStringList join = qEnvironmentVariable("QUENLO_TEST_AUTO_JOIN").split(QLatin1Char('|'));
    auto* poll = new QTimer(&window);
    QObject::connect(poll, &QTimer::timeout, &window, [&window, poll, join] {
        if (!window.isVisible() || !window.findChild<QPushButton*>(QStringLiteral("joinMeetingJoin"))) return;
        poll->stop();
        if (const QByteArray dir = qgetenv("QUENLO_SCREENS_DIR"); !dir.isEmpty())
            window.grab().save(QDir(QString::fromLocal8Bit(dir)).filePath("sub_window_join.png"));
        if (join.size() == 4) autoJoin(&window, join);
    });
    poll->start(kPollMs);
    return QApplication::exec();
}
