// quenlo_demo_member --server http://127.0.0.1:8765 --username bob [--meeting-id N]
// Passwords come from the environment, never the command line: QUENLO_DEMO_MEMBER_PASSWORD (the
// user's) and QUENLO_DEMO_MEETING_PASSWORD (the meeting's, when it has one).
#include <sys/socket.h>
#include <unistd.h>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSocketNotifier>
#include <csignal>
#include <cstdio>

#include "tests/demo_member/demo_member.h"

namespace {

int signalPipe[2] = {-1, -1};

void onSignal(int) {
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(signalPipe[1], &byte, 1);
}

QCoro::Task<void> start(DemoMember& member) {
    try {
        co_await member.run();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "demo member: %s\n", error.what());
        QCoreApplication::exit(1);
    }
}

QCoro::Task<void> stop(DemoMember& member) {
    co_await member.leave();
    QCoreApplication::quit();
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("quenlo_demo_member"));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Joins the demo's ongoing meeting with a test picture and a tone."));
    parser.addHelpOption();
    const QCommandLineOption serverOption(
        QStringLiteral("server"), QStringLiteral("Test server address."), QStringLiteral("url"),
        QStringLiteral("http://127.0.0.1:8765"));
    const QCommandLineOption userOption(QStringLiteral("username"),
                                        QStringLiteral("Demo user to sign in as."),
                                        QStringLiteral("name"), QStringLiteral("bob"));
    const QCommandLineOption meetingOption(
        QStringLiteral("meeting-id"),
        QStringLiteral("Meeting to join (default: the first ongoing one)."), QStringLiteral("id"),
        QStringLiteral("0"));
    const QCommandLineOption waitOption(QStringLiteral("wait"),
                                        QStringLiteral("Seconds to wait for an ongoing meeting."),
                                        QStringLiteral("seconds"), QStringLiteral("60"));
    parser.addOptions({serverOption, userOption, meetingOption, waitOption});
    parser.process(app);

    DemoMember::Options options;
    options.server = parser.value(serverOption);
    options.username = parser.value(userOption);
    options.password = qEnvironmentVariable("QUENLO_DEMO_MEMBER_PASSWORD");
    options.meetingPassword = qEnvironmentVariable("QUENLO_DEMO_MEETING_PASSWORD");
    options.meetingId = parser.value(meetingOption).toLongLong();
    options.waitSeconds = parser.value(waitOption).toInt();
    if (options.password.isEmpty()) {
        std::fprintf(stderr, "demo member: set QUENLO_DEMO_MEMBER_PASSWORD\n");
        return 2;
    }

    DemoMember member(options);
    QObject::connect(&member, &DemoMember::ended, &app, [](const QString& reason) {
        std::fprintf(stderr, "demo member: the room ended (%s)\n", qPrintable(reason));
        QCoreApplication::exit(1);
    });

    // SIGTERM and SIGINT leave the room politely before the program ends.
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe) != 0) return 1;
    QSocketNotifier notifier(signalPipe[0], QSocketNotifier::Read);
    QObject::connect(&notifier, &QSocketNotifier::activated, &app, [&] {
        notifier.setEnabled(false);
        stop(member);
    });
    std::signal(SIGTERM, onSignal);
    std::signal(SIGINT, onSignal);

    start(member);
    const int code = app.exec();
    // What the leave ended was told so at once; a few more turns of the loop let it finish, so
    // that nothing of the session is left when the program ends.
    QElapsedTimer drain;
    drain.start();
    while (drain.elapsed() < 300) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    return code;
}
