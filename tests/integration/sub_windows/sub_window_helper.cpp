// Runs one secondary window the way the host program does, for the secondary-window tests.
// Once the window shows, QUENLO_TEST_AUTO_JOIN ("code|password", the password may be empty)
// fills the join form and presses its button, and QUENLO_TEST_AUTO_SCHEDULE ("title|start" with
// the start as local ISO 8601) fills the schedule form, answering its pickers, and presses
// create. QUENLO_TEST_SHOW_ERRORS makes the form show its errors one after another, with a
// picture of each, and then closes the window. QUENLO_SCREENS_DIR receives the pictures.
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
#include "features/meeting/widgets/scheduling/create_meeting_form.h"
#include "features/meeting/widgets/scheduling/join_meeting_form.h"
#include "tests/support/test_paths.h"

namespace {

constexpr int kPollMs = 50;

class HelperWindow : public QWidget {
protected:
    void closeEvent(QCloseEvent* event) override {
        QWidget::closeEvent(event);
        QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    }
};

void saveShot(QWidget& window, const char* name) {
    if (const QByteArray dir = qgetenv("QUENLO_SCREENS_DIR"); !dir.isEmpty())
        window.grab().save(QDir(QString::fromLocal8Bit(dir)).filePath(QLatin1String(name)));
}

void autoJoin(QWidget* window, const QStringList& fields) {
    auto* code = window->findChild<QLineEdit*>(QStringLiteral("joinMeetingCode"));
    if (code) code->setText(fields.value(0));
    if (!fields.value(1).isEmpty()) {
        if (auto* open = window->findChild<QPushButton*>(QStringLiteral("joinMeetingNeedPassword")))
            open->click();
        if (auto* password = window->findChild<QLineEdit*>(QStringLiteral("joinMeetingPassword")))
            password->setText(fields.value(1));
    }
    saveShot(*window, "sub_window_join_filled.png");
    if (auto* join = window->findChild<QPushButton*>(QStringLiteral("joinMeetingJoin"))) join->click();
}

QCoro::Task<void> autoSchedule(QWidget* window, QStringList fields) {
    auto* form = window->findChild<app::CreateMeetingForm*>();
    if (!form) co_return;
    const QDateTime start = QDateTime::fromString(fields.value(1), Qt::ISODate);
    form->setPickers(
        [start](QWidget*, QDate, QDate, QDate) -> QCoro::Task<std::optional<QDate>> {
            co_return start.date();
        },
        [start](QWidget*, QTime) -> QCoro::Task<std::optional<QTime>> { co_return start.time(); });
    form->titleField()->setText(fields.value(0));
    co_await form->pickStartTime();
    saveShot(*window, "sub_window_schedule_filled.png");
    form->createButton()->click();
}

QCoro::Task<void> showJoinErrors(QWidget* window) {
    auto* form = window->findChild<app::JoinMeetingForm*>();
    if (!form) co_return;
    co_await form->join();  // no code
    saveShot(*window, "sub_window_join_error_code.png");
    form->codeField()->setText(QStringLiteral("999"));
    co_await form->join();  // no such meeting, or no server
    saveShot(*window, "sub_window_join_error_lookup.png");
    window->close();
}

QCoro::Task<void> showScheduleErrors(QWidget* window) {
    auto* form = window->findChild<app::CreateMeetingForm*>();
    if (!form) co_return;
    co_await form->submit();  // no topic
    saveShot(*window, "sub_window_schedule_error_title.png");
    const QDateTime start = QDateTime::currentDateTime().addDays(1);
    auto answers = std::make_shared<QList<QDateTime>>(QList<QDateTime>{start, start.addSecs(-3600)});
    form->setPickers(
        [answers](QWidget*, QDate, QDate, QDate) -> QCoro::Task<std::optional<QDate>> {
            co_return answers->first().date();
        },
        [answers](QWidget*, QTime) -> QCoro::Task<std::optional<QTime>> {
            co_return answers->takeFirst().time();
        });
    form->titleField()->setText(QStringLiteral("Retro"));
    co_await form->pickStartTime();
    co_await form->pickEndTime();
    co_await form->submit();  // ends before it starts
    saveShot(*window, "sub_window_schedule_error_end.png");
    window->close();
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
    // The language packs of the source tree, so that the window shows its real texts.
    project.assetsPath = testing_support::sourcePath(QUENLO_APP_ASSETS).toStdString();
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
    const QStringList schedule =
        qEnvironmentVariable("QUENLO_TEST_AUTO_SCHEDULE").split(QLatin1Char('|'));
    auto* poll = new QTimer(&window);
    QObject::connect(poll, &QTimer::timeout, &window, [&window, poll, join, schedule] {
        if (!window.isVisible()) return;
        if (window.findChild<QPushButton*>(QStringLiteral("joinMeetingJoin"))) {
            poll->stop();
            saveShot(window, "sub_window_join.png");
            if (join.size() == 2) autoJoin(&window, join);
            if (qEnvironmentVariableIsSet("QUENLO_TEST_SHOW_ERRORS")) showJoinErrors(&window);
        } else if (window.findChild<app::CreateMeetingForm*>()) {
            poll->stop();
            saveShot(window, "sub_window_schedule.png");
            if (schedule.size() == 2) autoSchedule(&window, schedule);
            if (qEnvironmentVariableIsSet("QUENLO_TEST_SHOW_ERRORS")) showScheduleErrors(&window);
        }
    });
    poll->start(kPollMs);
    return QApplication::exec();
}
